#pragma once

namespace desk {

// A whole run of the desk in the working directory: start-up, then the first run that creates
// the bus files, or a normal run that loads them, serves the clerk and saves them back.
// Answers the exit status.
int runDesk();

} // namespace desk
