#include "app/command_line.h"

#include "app/desk_registry.h"
#include "app/file_problem.h"
#include "app/new_day.h"
#include "app/printable.h"
#include "cash_close_command.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <variant>

namespace app {

namespace {

// Plain ASCII on purpose: this is printed before the console exists, so nothing converts it to
// the terminal's character set.
// Two lines, so that neither runs past 80 columns.
constexpr const char* usageLine = "Uso: taquilla [--help | --version | --taquillas | --nuevo-dia]\n"
                                  "       taquilla --corte [--csv] [AAAA-MM-DD]";

constexpr const char* helpBody = R"(
Taquilla de boletos de los cinco camiones de una central: vende y cancela
asientos, muestra el mapa de asientos de cada camion, la lista de boletos
vendidos y el reporte de ventas.

Trabaja en la carpeta actual, con un archivo por camion: bux1.txt a bux5.txt.
Si falta bux1.txt, la primera corrida crea los archivos que falten y termina;
la siguiente corrida vende. Cada venta y cada cancelacion se guardan al
momento. Varias taquillas pueden abrirse a la vez en la misma carpeta, cada
una en su terminal: nunca venden dos veces el mismo asiento.

Teclas (una tecla, sin Enter):
  menu principal   1 Merida, 2 Pomuch, 3 Chetumal, 4 IXTA, 5 Campeche,
                   6 salir; tras elegir la ruta, s (minuscula) entra en ella
  menu de ruta     1 vender, 2 cancelar, 3 mostrar camion, 4 boletos vendidos,
                   5 reporte de ventas, 6 salir
  tipo de boleto   1 adulto, 2 estudiante (-15%), 3 maestro (-25%),
                   4 ninio (-50%), 5 insen (-70%)
  confirmar        s (minuscula) confirma; cualquier otra tecla es no
El numero de asiento y el nombre del pasajero se escriben y terminan con Enter.

Opciones:
  -h, --help     muestra esta ayuda y termina
  -V, --version  muestra el nombre y la version y termina
  --taquillas    lista las taquillas abiertas en la carpeta actual y termina
  --nuevo-dia    con todas las taquillas cerradas, guarda los archivos del dia
                 en archivo/AAAA-MM-DD/, crea los cinco camiones vacios
                 y termina
  --corte [--csv] [AAAA-MM-DD]
                 corte de caja del dia (hoy si no se da) segun movimientos.csv:
                 por ventanilla y de la central, boletos por tipo,
                 cancelaciones, cobrado, devuelto y neto de cada camion;
                 --csv lo da en CSV

Manual completo: man taquilla
)";

bool is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

// The short spellings every command-line program knows stand for the long ones.
bool isHelp(const char* argument) {
    return is(argument, "--help") || is(argument, "-h");
}

bool isVersion(const char* argument) {
    return is(argument, "--version") || is(argument, "-V");
}

bool isOption(const char* argument) {
    return isHelp(argument) || isVersion(argument) || is(argument, "--taquillas") ||
           is(argument, "--nuevo-dia");
}

// What was printed must have reached its place; a full disk or a closed stream says so.
int statusAfterWriting(std::ostream& out, std::ostream& err, int writeErrno) {
    if (out) {
        return 0;
    }
    err << "taquilla: no se pudo escribir la salida";
    if (writeErrno != 0) {
        err << ": " << reasonText(FileProblem::fromErrno(writeErrno));
    }
    err << std::endl;
    return 1;
}

} // namespace

std::optional<int> handleCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
    if (argc < 2) {
        return std::nullopt;
    }
    errno = 0;
    if (argc == 2 && isHelp(argv[1])) {
        out << usageLine << '\n' << helpBody << std::flush;
        return statusAfterWriting(out, err, errno);
    }
    if (argc == 2 && isVersion(argv[1])) {
        out << "taquilla " << TAQUILLA_VERSION << std::endl;
        return statusAfterWriting(out, err, errno);
    }
    if (argc == 2 && is(argv[1], "--taquillas")) {
        for (const OpenDesk& desk : openDesks()) {
            out << describe(desk) << '\n';
        }
        out << std::flush;
        return statusAfterWriting(out, err, errno);
    }
    if (argc == 2 && is(argv[1], "--nuevo-dia")) {
        const int status = startNewDay(out, err);
        return status != 0 ? status : statusAfterWriting(out, err, errno);
    }
    if (is(argv[1], "--corte")) {
        const std::variant<CloseRequest, CloseRefusal> asked = closeRequestOf(argc - 2, argv + 2);
        if (const CloseRefusal* refusal = std::get_if<CloseRefusal>(&asked)) {
            err << "taquilla: "
                << (refusal->badDate ? "fecha no valida (AAAA-MM-DD)" : "argumento no admitido")
                << ": \"" << printableAscii(refusal->word) << "\"\n"
                << usageLine << std::endl;
            return 2;
        }
        if (!printCashClose(std::get<CloseRequest>(asked), out, err)) {
            return 1;
        }
        return statusAfterWriting(out, err, errno);
    }
    // An option is accepted only alone, so after one the second word is the one refused.
    const char* refused = isOption(argv[1]) ? argv[2] : argv[1];
    err << "taquilla: argumento no admitido: \"" << printableAscii(refused) << "\"\n"
        << usageLine << std::endl;
    return 2;
}

} // namespace app
