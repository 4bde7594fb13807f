#pragma once

namespace app {

// Points whichever of descriptors 0, 1 and 2 is closed at /dev/null, so that the first file the
// desk opens cannot become its standard output and take in its screens.
void openClosedStandardDescriptors();

} // namespace app
