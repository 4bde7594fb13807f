#pragma once

#include "store/route_table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the bus files must hold after the confirmed changes of a day at the desk, seat by seat,
// for the loops that kill desks at random moments.
namespace model {

struct ModelSeat {
    bool sold = false;
    int type = 0; // index in the ticket-type table
    std::string name;
};

using ModelBus = std::vector<ModelSeat>;

struct Change {
    int route;
    int seat; // 1-based
    ModelSeat after;
};

// The seats with the change made.
ModelBus withChange(ModelBus seats, const Change& change);

// A movement as the journal or the base keeps it: "venta" or "cancelacion", the type's letter.
struct Movement {
    std::string operation;
    int seat; // 1-based
    char typeLetter;
    std::string passenger;
};

// The seats the movements give, made in order on an empty bus of seatCount seats.
ModelBus replayed(std::size_t seatCount, const std::vector<Movement>& movements);

// The bus file the desk writes for these seats.
std::string fileTextOf(const ModelBus& seats, const store::Route& route);

// The bytes load whole into the route's bus.
bool loadsWhole(const store::Route& route, const std::string& bytes);

// The seed a loop replays: TAQUILLA_KILL_LOOP_SEED when set, the loop's own otherwise.
inline constexpr char seedVariable[] = "TAQUILLA_KILL_LOOP_SEED";
std::uint32_t chosenSeed(std::uint32_t ownSeed);

// TAQUILLA_KILL_LOOP_RUNS, when set: exactly that many runs of the seed however long they take,
// so a slow machine checks the same runs a fast one does; 0 when unset (the loop's own bounds).
int chosenRunCount();

// Names in the folder that hold mark.
std::vector<std::string> strayFiles(const std::filesystem::path& folder, const std::string& mark);

} // namespace model
