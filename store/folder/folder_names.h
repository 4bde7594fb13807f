#pragma once

#include "bus/bus.h"
#include "store/route_table.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace store {

// The names the folder store gives what it keeps in the station's folder. Nothing outside the
// folder store knows them.

// Each route's sales, by the name its bus gives its file.
inline std::string busFileName(const Route& route) {
    return bus::CBus::fileNameFor(route.busId.c_str());
}

// Held, shared, by every desk open in the folder.
inline constexpr char deskLockFile[] = "taquilla.lock";
// The journal of every change.
inline constexpr char journalFile[] = "movimientos.csv";
// The days put away, a folder each.
inline constexpr char archiveFolder[] = "archivo";
// Only while a new day is being made: the archive's name and its files.
inline constexpr char newDayMarker[] = "nuevo-dia.pendiente";
// What a file is written under before it is renamed into place: "<name>.tmp-" and mkostemp's
// six letters.
inline constexpr std::string_view temporaryMark = ".tmp-";
inline constexpr std::size_t temporaryLetters = 6;

} // namespace store
