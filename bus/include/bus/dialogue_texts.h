#pragma once

// What the sale and cancellation dialogues say to the clerk, where a clerk, a script or a test
// waits for it. The dialogues write these; the tests wait for the same constants.
namespace texts {

inline constexpr char seatPrompt[] = "seleccione numero de asiento del camion";
inline constexpr char namePrompt[] = "ingrese nombre del usuario";
inline constexpr char typePrompt[] = "seleccione tipo de boleto";
inline constexpr char sellQuestion[] = "Vender boleto ";     // then the seat and answerHint
inline constexpr char cancelQuestion[] = "Cancelar boleto "; // then the seat and answerHint
inline constexpr char answerHint[] = " (s/n)";

// The refusals, each followed by a wait for a key.
inline constexpr char noSuchSeat[] = "asiento inexistente";
inline constexpr char seatTaken[] = "ASIENTO OCUPADO ESCOJA OTRO";
inline constexpr char seatNotForSale[] = "asiento ocupado por favor escoja otro";
inline constexpr char seatAlreadyFree[] = "ASIENTO VACIO NO HACE FALTA";

} // namespace texts
