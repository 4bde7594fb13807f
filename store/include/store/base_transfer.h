#pragma once

#include <iosfwd>
#include <string>

namespace store {

// `--importar CARPETA`: the station in the folder (its bus files and its journal, read as a desk
// reads them) loaded in one transaction into the base, which must hold no sale and no movement.
// Says what it did on out, or why not in one line on err; answers the exit status.
int importFolder(const std::string& conninfo, const std::string& folder, std::ostream& out,
                 std::ostream& err);

// `--exportar CARPETA`: the base's buses and movements, as one moment saw them, written into the
// folder, new or empty, as the folder store writes its bus files and its journal, so that a desk
// can open it. Says what it did on out, or why not in one line on err; answers the exit status.
int exportFolder(const std::string& conninfo, const std::string& folder, std::ostream& out,
                 std::ostream& err);

} // namespace store
