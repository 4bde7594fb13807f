#pragma once

#include "bus/dialogue_texts.h"

// What the desk's own screens say where a clerk, a script or a test waits: the start-up, the
// menus, the news about files and the farewell. The desk writes these; the tests wait for the
// same constants.
namespace texts {

inline constexpr char startUpNews[] = "Objects CBus were created sucessfull.";
inline constexpr char startUpPrompt[] = "Press <Enter> to continue...";
inline constexpr char createdNews[] = "Se creo exitosamente el archivo:"; // then the file name
inline constexpr char firstRunEnd[] =
    "Pulse <enter> para continuar, y seleccione la corrida de nuevo";

inline constexpr char mainMenuPrompt[] = "OPCION =";
inline constexpr char continuePrompt[] = "desea continuar S/N";
inline constexpr char routeMenuPrompt[] = "<Presiona numero de opcion>";
inline constexpr char seatMapViewPrompt[] = "Press any key to continue";

inline constexpr char saveFailure[] = "Error al guardar el archivo: "; // then the file name
inline constexpr char saleNotMade[] = "No se hizo la venta";
inline constexpr char cancellationNotMade[] = "No se hizo la cancelacion";
// A change whose answer the connection lost on the way: the desk says which it was once back.
inline constexpr char changeUnknown[] =
    "No se sabe si se hizo; se dira en cuanto vuelva la conexion";
// A change the base could not take, before its place and the reason.
inline constexpr char baseFailure[] = "Error al guardar en la base de datos: ";
// A change whose bus another desk kept locked too long: the start, the bus's id, the end.
inline constexpr char busBusy[] = "Otra taquilla ocupa el camion ";
inline constexpr char busBusyEnd[] = "; intente de nuevo";

// A ticket CUPS could not take: the first line, then the reason in parentheses; the change it
// was for stands, with its number; 's' tries again.
inline constexpr char printFailure[] = "No se pudo imprimir el boleto";
inline constexpr char saleStands[] = "La venta quedo hecha: boleto numero ";
inline constexpr char cancellationStands[] = "La cancelacion quedo hecha: boleto numero ";
inline constexpr char printAgain[] = "Intentar de nuevo (s/n)";

inline constexpr char farewell[] = "si usted pago por esto le han visto la caraXD";

} // namespace texts
