/*
 * Reads the command line and serves the options that answer and finish, leaving the ticket desk
 * itself to the caller. requestOf sorts the words into a Request without touching anything.
 * handleCommandLine then checks what the words alone cannot tell, in a fixed order: password,
 * route file, printer, base, and last the folder, which it enters. Only after that does one branch
 * serve the command. Status 2 refuses the request as asked, 1 reports that something failed in
 * carrying it out, and no status at all means that the desk should run.
 */
#include "app/command_line.h"

#include "app/store_choice.h"
#include "descriptor_output.h"
#include "encoding/printable.h"
#include "office/cash_close_command.h"
#include "office/new_day_command.h"
#include "printer/printer_setting.h"
#include "printing_commands.h"
#include "store/base_setup.h"
#include "store/base_transfer.h"
#include "store/file_problem.h"
#include "store/local_time.h"
#include "store/route_file.h"
#include "store/route_table.h"
#include "store/station_store.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace app {

using office::CloseRefusal;
using office::CloseRequest;
using office::closeRequestOf;
using office::printCashClose;
using store::CStationStore;
using store::FileProblem;
using store::localDateTime;
using store::OpenDesk;
using store::reasonText;

namespace {

// Plain ASCII on purpose: this is printed before the console exists, so nothing converts it to
// the terminal's character set.
// Four lines, so that none runs past 80 columns.
constexpr const char* usageLine =
    "Uso: taquilla [-C CARPETA] [--base CONEXION] [--help | --version | --taquillas]\n"
    "       taquilla [-C CARPETA] [--base CONEXION] [--nuevo-dia | --crear-base]\n"
    "       taquilla [-C CARPETA] [--base CONEXION] --corte [--csv] [AAAA-MM-DD]\n"
    "       taquilla [-C CARPETA] [--base CONEXION] [--impresora DESTINO]\n"
    "                [--pasajeros CAMION | --reimprimir ID]\n"
    "       taquilla [-C CARPETA] --base CONEXION (--importar | --exportar) CARPETA";

// "los cinco camiones", or the one bus.
std::string busesInWords(std::size_t count) {
    // The list starts at two, so the index is count - 2: five buses take numbers[3], "cinco".
    constexpr const char* numbers[] = {"dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho"};
    if (count < 2 || count - 2 >= std::size(numbers)) {
        return "del camion";
    }
    return std::string("de los ") + numbers[count - 2] + " camiones";
}

// The main menu's keys, the routes' labels wrapped within 80 columns, then the key that leaves.
std::string mainMenuKeys(std::span<const store::Route> table) {
    // As wide as the "  menu principal   " that opens the first line, so wrapped entries line up
    // under the first one. It also lets one test, size beyond lineStart + 19, tell whether the
    // current line already holds an entry.
    const std::string indent(19, ' ');
    std::string keys = "  menu principal   ";
    std::size_t lineStart = 0;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string entry = std::to_string(index + 1) + ' ' +
                                  encoding::printableAscii(table[index].menuLabel) + ',';
        // The 1 is the space that would go before the entry. With 60 columns used, an entry of 18
        // fits exactly in 79, and one of 19 starts a new line. The first condition keeps an entry
        // too long for any line from leaving an empty line before it.
        if (keys.size() > lineStart + indent.size() &&
            keys.size() - lineStart + 1 + entry.size() > 79) {
            keys += '\n';
            lineStart = keys.size();
            keys += indent;
        } else if (keys.size() > lineStart + indent.size()) {
            keys += ' ';
        }
        keys += entry;
    }
    // The key that leaves comes right after the last route: with five routes it is 6.
    return keys + '\n' + indent + std::to_string(table.size() + 1) +
           " salir; tras elegir la ruta, s (minuscula) entra en ella\n";
}

// "bux1.txt a bux5.txt. Si falta bux1.txt, ...", in two lines when it does not fit one.
std::string busFilesSentence(std::span<const store::Route> table) {
    // A bus's file takes the first 15 letters of its name, which the route file keeps unique.
    const auto fileOf = [](const store::Route& route) {
        return route.busId.substr(0, 15) + ".txt";
    };
    const std::string first = fileOf(table.front());
    const std::string last = fileOf(table.back());
    const std::string files = table.size() == 1 ? first + "." : first + " a " + last + ".";
    const std::string rest = "Si falta " + first + ", la primera corrida crea los archivos";
    // The 1 is the space between the two parts. For bux1 to bux5 they take 20 and 55 characters,
    // 76 in all, and stay on one line; longer bus names push the second part onto a line of its
    // own.
    return files.size() + 1 + rest.size() > 79 ? files + '\n' + rest : files + ' ' + rest;
}

// Built when asked for and not kept as a constant, because the number of buses, their file names
// and the menu keys come from store::routes(). The route file must therefore be loaded first,
// which handleCommandLine does.
std::string helpBody() {
    const std::span<const store::Route> table = store::routes();
    // The phrases about empty buses reuse busesInWords without its leading "de ": substr(3) turns
    // "de los cinco camiones" into "los cinco camiones". The phrase for one bus starts with "del",
    // so it cannot be cut that way and has its own text.
    const bool oneBus = table.size() == 1;
    return "\nTaquilla de boletos " + busesInWords(table.size()) +
           R"( de una central: vende y cancela
asientos, muestra el mapa de asientos de cada camion, la lista de boletos
vendidos y el reporte de ventas.

Trabaja en la carpeta actual, o en la que da -C, con un archivo por camion:
)" + busFilesSentence(table) +
           R"(
que falten y termina; la siguiente corrida vende. Cada venta y cada
cancelacion se guardan al momento. Varias taquillas pueden abrirse a la vez en
la misma carpeta, cada una en su terminal: nunca venden dos veces el mismo
asiento.

Teclas (una tecla, sin Enter):
)" + mainMenuKeys(table) +
           R"(  menu de ruta     1 vender, 2 cancelar, 3 mostrar camion, 4 boletos vendidos,
                   5 reporte de ventas, 6 salir
  tipo de boleto   1 adulto, 2 estudiante (-15%), 3 maestro (-25%),
                   4 ninio (-50%), 5 insen (-70%)
  confirmar        s (minuscula) confirma; cualquier otra tecla es no
El numero de asiento y el nombre del pasajero se escriben y terminan con Enter.

Opciones:
  -h, --help     muestra esta ayuda y termina
  -V, --version  muestra el nombre y la version y termina
  -C, --carpeta CARPETA
                 entra en CARPETA antes de todo y trabaja ahi; --taquillas,
                 --nuevo-dia y --corte solo trabajan en una carpeta con
                 archivos de camion, como /var/lib/taquilla
  --rutas ARCHIVO
                 toma las rutas, tarifas, horarios y cupos de ARCHIVO en vez
                 de /etc/taquilla/rutas.conf; sin ninguno de los dos, los de
                 siempre
  --base CONEXION
                 los camiones estan en la base de datos PostgreSQL que nombra
                 CONEXION (cadena de conexion de libpq, URI o service=), no en
                 la carpeta; tambien la variable TAQUILLA_BASE. La contrasena
                 nunca en la linea de ordenes: ~/.pgpass, PGPASSFILE o service
  --crear-base   crea en la base el esquema, )" +
           (oneBus ? std::string("el camion vacio")
                   : busesInWords(table.size()).substr(3) + " vacios") +
           R"( y los
                 papeles taquilla_taquilleros y taquilla_oficina; otra vez no
                 cambia nada
  --importar CARPETA
                 carga en la base vacia los archivos de camion y
                 movimientos.csv de CARPETA, todo o nada
  --exportar CARPETA
                 escribe en CARPETA, nueva o vacia, los archivos de camion y
                 movimientos.csv de la base, como los deja una taquilla
  --taquillas    lista las taquillas abiertas en la carpeta y termina
  --nuevo-dia    con todas las taquillas cerradas, guarda los archivos del dia
                 en archivo/AAAA-MM-DD/, crea )" +
           (oneBus ? std::string("el camion vacio")
                   : busesInWords(table.size()).substr(3) + " vacios") +
           R"(
                 y termina
  --corte [--csv] [AAAA-MM-DD]
                 corte de caja del dia (hoy si no se da) segun movimientos.csv:
                 por ventanilla y de la central, boletos por tipo,
                 cancelaciones, cobrado, devuelto y neto de cada camion;
                 --csv lo da en CSV
  --impresora DESTINO
                 imprime un boleto por cada venta y un comprobante por cada
                 cancelacion en la cola DESTINO de CUPS (o la de
                 TAQUILLA_IMPRESORA); papel de 80 mm, o de 58 mm con
                 TAQUILLA_ANCHO=58; el nombre de la central en los boletos
                 viene de TAQUILLA_CENTRAL
  --reimprimir ID
                 imprime otra vez, marcado REIMPRESION, el boleto numero ID
                 segun movimientos.csv y termina
  --pasajeros CAMION
                 lista los asientos vendidos de CAMION (bux1 a bux5) con su
                 pasajero y tipo, o la imprime con --impresora, y termina

Manual completo: man taquilla
)";
}

// The whole word must match, capitals included, so "--base=X" is not taken as --base with a value;
// requestOf treats it as an ordinary word.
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

bool isFolderOption(const char* argument) {
    return is(argument, "--carpeta") || is(argument, "-C");
}

bool isRouteFileOption(const char* argument) {
    return is(argument, "--rutas");
}

bool isPrinterOption(const char* argument) {
    return is(argument, "--impresora");
}

// The commands that take no word after them. requestOf refuses whatever follows one, and a new
// command of this kind has to be listed here to be accepted.
bool isOption(const char* argument) {
    return isHelp(argument) || isVersion(argument) || is(argument, "--taquillas") ||
           is(argument, "--nuevo-dia") || is(argument, "--crear-base");
}

// The options that take one word after them, and print.
bool isPrintingOption(const char* argument) {
    return is(argument, "--reimprimir") || is(argument, "--pasajeros");
}

// Answers null for an unknown bus. handleCommandLine makes that check before it enters the folder,
// so the later call for --pasajeros can use the result directly.
const store::Route* routeNamed(const char* busId) {
    for (const store::Route& route : store::routes()) {
        if (route.busId == busId) {
            return &route;
        }
    }
    return nullptr;
}

// The options that move a station between a folder and the base, each with its folder.
bool isTransfer(const char* argument) {
    return is(argument, "--importar") || is(argument, "--exportar");
}

// What the command line asks for, checked whole before anything is touched.
struct Request {
    // The pointers are argv's own words, not copies, so a Request must not outlive argv. Null
    // means that the option was not given.
    const char* folder = nullptr;    // -C's folder, wherever it stood
    const char* base = nullptr;      // --base's connection string, wherever it stood
    const char* routeFile = nullptr; // --rutas's file, wherever it stood
    const char* printer = nullptr;   // --impresora's destination, wherever it stood
    const char* command = nullptr;   // the option; none runs the desk
    const char* operand = nullptr;   // the word after --reimprimir or --pasajeros
    const char* transfer = nullptr;  // --importar's or --exportar's folder
    // Set only for --corte; handleCommandLine recognizes that command by it.
    std::optional<CloseRequest> close;
};

// A line refused as it is written, said with the usage and status 2.
struct UsageRefusal {
    std::string reason;
};

// Works in two steps: the loop takes out the options that carry a value, wherever they stand, and
// leaves the other words in order; then the first word left is the command and decides how many
// may follow. So "--corte -C dia --csv" and "-C dia --corte --csv" give the same Request.
std::variant<Request, UsageRefusal> requestOf(int argc, const char* const* argv) {
    Request request;
    std::vector<const char*> words;
    for (int index = 1; index < argc; ++index) {
        const char* word = argv[index];
        // Points at the field this option fills, so that one piece of code below handles the
        // repeated option and the missing value for all four. Null means an ordinary word.
        const char** value = isFolderOption(word)      ? &request.folder
                             : is(word, "--base")      ? &request.base
                             : isRouteFileOption(word) ? &request.routeFile
                             : isPrinterOption(word)   ? &request.printer
                                                       : nullptr;
        if (value == nullptr) {
            words.push_back(word);
            continue;
        }
        // A second -C or --base is refused instead of replacing the first, and the short and long
        // spellings of the folder option share one field, so "-C a --carpeta b" is refused too.
        if (*value != nullptr) {
            return UsageRefusal{"argumento no admitido: \"" + encoding::printableAscii(word) +
                                "\""};
        }
        // The option was the last word, so reading argv[index + 1] as its value would go past the
        // words given. The address in value tells which field was being filled, and so which
        // message fits.
        if (index + 1 == argc) {
            const char* missing = value == &request.folder      ? "falta la carpeta tras "
                                  : value == &request.base      ? "falta la conexion tras "
                                  : value == &request.routeFile ? "falta el archivo tras "
                                                                : "falta el destino tras ";
            return UsageRefusal{missing + std::string(word)};
        }
        *value = argv[++index];
    }
    // No command means the desk; the folder, base, route file and printer already read still go
    // with it.
    if (words.empty()) {
        return request;
    }
    request.command = words.front();
    // A printer makes sense only for the desk, which has already returned above, and for the
    // printing options. The command is the word refused, since the printer would be fine without
    // it.
    if (request.printer != nullptr && !isPrintingOption(request.command)) {
        return UsageRefusal{"argumento no admitido: \"" +
                            encoding::printableAscii(request.command) + "\""};
    }
    if (isPrintingOption(request.command)) {
        // The count includes the command itself, so 2 means exactly one operand; with more,
        // words[2] is the first one too many.
        if (words.size() != 2) {
            return UsageRefusal{words.size() < 2
                                    ? "falta el argumento tras " + std::string(request.command)
                                    : "argumento no admitido: \"" +
                                          encoding::printableAscii(words[2]) + "\""};
        }
        request.operand = words[1];
    } else if (is(request.command, "--corte")) {
        // The command is left out of the count: "--corte --csv" passes 1 word, and "--corte" alone
        // passes 0, which asks for today's close.
        const int count = static_cast<int>(words.size()) - 1;
        const std::variant<CloseRequest, CloseRefusal> asked =
            closeRequestOf(count, words.data() + 1);
        if (const CloseRefusal* refusal = std::get_if<CloseRefusal>(&asked)) {
            return UsageRefusal{std::string(refusal->badDate ? "fecha no valida (AAAA-MM-DD)"
                                                             : "argumento no admitido") +
                                ": \"" + encoding::printableAscii(refusal->word) + "\""};
        }
        request.close = std::get<CloseRequest>(asked);
    } else if (isTransfer(request.command)) {
        if (words.size() < 2) {
            return UsageRefusal{std::string("falta la carpeta tras ") + request.command};
        }
        if (words.size() > 2) {
            return UsageRefusal{"argumento no admitido: \"" + encoding::printableAscii(words[2]) +
                                "\""};
        }
        request.transfer = words[1];
    } else if (!isOption(request.command) || words.size() > 1) {
        // An option is accepted only alone, so after one the second word is the one refused.
        const char* refused = isOption(request.command) ? words[1] : request.command;
        return UsageRefusal{"argumento no admitido: \"" + encoding::printableAscii(refused) + "\""};
    }
    return request;
}

// One line for a desk: "proceso 4242, terminal /dev/pts/3, desde 2026-12-22 16:50:01", the
// terminal as printable ASCII, as the store could hold anything.
std::string describe(const OpenDesk& desk) {
    return "proceso " + std::to_string(desk.pid) + ", terminal " +
           encoding::printableAscii(desk.terminal) + ", desde " + localDateTime(desk.since);
}

// Why a folder could not be entered, in the words of someone who named it.
std::string folderReason(int errorNumber) {
    // Only the two commonest mistakes in a typed name get their own words; other errors take the
    // general text for the error number.
    switch (errorNumber) {
    case ENOENT:
        return "no existe";
    case ENOTDIR:
        return "no es una carpeta";
    default:
        return reasonText(FileProblem::fromErrno(errorNumber));
    }
}

// chdir moves the whole process, so every relative path used afterwards starts from this folder,
// the one given to --importar or --exportar included.
bool enterFolder(const char* folder, std::ostream& err) {
    if (chdir(folder) == 0) {
        return true;
    }
    err << "taquilla: no se pudo entrar en la carpeta \"" << encoding::printableAscii(folder)
        << "\": " << folderReason(errno) << std::endl;
    return false;
}

std::string currentFolderName() {
    // Used only to name the folder in a message, so when getcwd fails a "." is enough.
    char name[PATH_MAX];
    return getcwd(name, sizeof name) != nullptr ? name : ".";
}

// An office command in a folder without the station's files would answer for a station that is
// not there: a close of zeros, or a new station made from nothing.
bool isAStation(const CStationStore& store, const char* option, const char* folder,
                const StoreChoice& choice, std::ostream& err) {
    // The store answers with the reason there is no station, or with nothing when there is one.
    // The reason is worked into the message, which names a folder and suggests -C only when the
    // buses are not in a base.
    const std::optional<std::string> absence = store.stationAbsence();
    if (!absence) {
        return true;
    }
    if (choice.base) {
        err << "taquilla: " << option << ": " << *absence << std::endl;
        return false;
    }
    err << "taquilla: " << option << ": la carpeta \""
        << encoding::printableAscii(folder != nullptr ? folder : currentFolderName()) << "\" "
        << *absence << "; indique la de la central con -C CARPETA" << std::endl;
    return false;
}

// What was printed must have reached its place; a full disk or a closed stream says so.
int statusAfterWriting(std::ostream& out, std::ostream& err) {
    // The stream's state tells the truth only once buffered text has been pushed out, so the
    // branches that print here end with std::flush or std::endl before calling this.
    if (out) {
        return 0;
    }
    err << "taquilla: no se pudo escribir la salida";
    if (const FileProblem problem = writeProblemOf(out)) {
        err << ": " << reasonText(problem);
    }
    err << std::endl;
    return 1;
}

} // namespace

// Answers the exit status of a command that was served or refused, or nothing when the desk should
// run. In that last case choice says where the buses are, the folder has been entered, and
// deskPrinter, if the caller gave one, holds the printer setting. choice is left untouched when
// the line is refused for its words or for a password.
std::optional<int> handleCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err, StoreChoice& choice,
                                     std::optional<printer::PrinterSetting>* deskPrinter) {
    const std::variant<Request, UsageRefusal> asked = requestOf(argc, argv);
    if (const UsageRefusal* refusal = std::get_if<UsageRefusal>(&asked)) {
        err << "taquilla: " << refusal->reason << "\n" << usageLine << std::endl;
        return 2;
    }
    const Request& request = std::get<Request>(asked);
    // Every user of the machine can read a command line; the environment is the user's own.
    if (request.base != nullptr && store::connectionStringHasPassword(request.base)) {
        err << "taquilla: --base: la contrasena no va en la linea de ordenes, que cualquier "
               "usuario de la maquina puede leer; guardela en ~/.pgpass, PGPASSFILE o un "
               "archivo de servicio (service=)"
            << std::endl;
        return 2;
    }
    choice = storeChoiceOf(request.base);
    // Before the folder is entered, so a relative name is where it was typed; and before anything
    // is served, so a bad file changes nothing.
    if (request.command == nullptr || !isVersion(request.command)) {
        // --version is let through so that it answers even with a route file that cannot be used.
        // --help is not, because its text is built from the routes.
        if (const std::optional<std::string> refusal = store::loadRouteFile(request.routeFile)) {
            err << *refusal << std::endl;
            return 1;
        }
    }
    const char* const command = request.command;
    // Which buses there are is known once the route file is read.
    if (command != nullptr && is(command, "--pasajeros") &&
        routeNamed(request.operand) == nullptr) {
        err << "taquilla: camion no valido (" << store::routes().front().busId << " a "
            << store::routes().back().busId << "): \"" << encoding::printableAscii(request.operand)
            << "\"\n"
            << usageLine << std::endl;
        return 2;
    }
    // Only the desk and the printing options print: the others never look at the variables.
    std::optional<printer::PrinterSetting> printerSetting;
    // The setting has two layers: the variant separates a refused setting from an accepted one,
    // and the optional inside is empty when no printer was asked for. That is no error here, as
    // the desk and --pasajeros can do without one.
    if (command == nullptr || isPrintingOption(command)) {
        auto setting = printer::printerSettingOf(request.printer);
        if (const auto* refusal = std::get_if<printer::SettingRefusal>(&setting)) {
            err << "taquilla: " << refusal->reason << "\n" << usageLine << std::endl;
            return 2;
        }
        printerSetting = std::get<std::optional<printer::PrinterSetting>>(setting);
    }
    // Past this point a reprint has its printer, so the branch that serves it can read
    // printerSetting without asking again.
    if (command != nullptr && is(command, "--reimprimir") && !printerSetting) {
        err << "taquilla: --reimprimir: falta la impresora (--impresora DESTINO o "
               "TAQUILLA_IMPRESORA)\n"
            << usageLine << std::endl;
        return 2;
    }
    // These commands read *choice.base below with no further check, so this one must come before
    // them.
    if (command != nullptr && (is(command, "--crear-base") || isTransfer(command)) &&
        !choice.base) {
        err << "taquilla: " << command << " necesita la base: --base CONEXION o TAQUILLA_BASE\n"
            << usageLine << std::endl;
        return 2;
    }
    // Entered only after the checks above, so a refused request leaves the process where it was,
    // and before any command or the desk, so that both work inside the folder.
    if (request.folder != nullptr && !enterFolder(request.folder, err)) {
        return 1;
    }
    if (command == nullptr) {
        if (deskPrinter != nullptr) {
            *deskPrinter = printerSetting;
        }
        return std::nullopt;
    }
    // Help and version come before the store is opened, so they answer in a folder that holds no
    // station.
    if (isHelp(command)) {
        out << usageLine << '\n' << helpBody() << std::flush;
        return statusAfterWriting(out, err);
    }
    if (isVersion(command)) {
        out << "taquilla " << TAQUILLA_VERSION << std::endl;
        return statusAfterWriting(out, err);
    }
    if (is(command, "--crear-base")) {
        const int status = store::createBase(*choice.base, out, err);
        // The command's own failure decides the status; whether the output was written matters
        // only when the work went well.
        return status != 0 ? status : statusAfterWriting(out, err);
    }
    // transfer is set only for the two transfer commands, so whatever is not --importar here is
    // --exportar.
    if (request.transfer != nullptr) {
        const int status = is(command, "--importar")
                               ? store::importFolder(*choice.base, request.transfer, out, err)
                               : store::exportFolder(*choice.base, request.transfer, out, err);
        return status != 0 ? status : statusAfterWriting(out, err);
    }
    // Opened only for the commands that work on a station already there. The check that follows
    // covers all of them, so a new command of this kind belongs below it.
    const std::unique_ptr<CStationStore> store = openChosenStore(choice);
    if (!isAStation(*store, command, request.folder, choice, err)) {
        return 1;
    }
    if (request.close) {
        if (!printCashClose(*store, *request.close, out, err)) {
            return 1;
        }
        return statusAfterWriting(out, err);
    }
    if (is(command, "--reimprimir")) {
        return reprintTicket(*store, request.operand, *printerSetting, err);
    }
    if (is(command, "--pasajeros")) {
        const int status =
            listPassengers(*store, *routeNamed(request.operand), printerSetting, out, err);
        return status != 0 ? status : statusAfterWriting(out, err);
    }
    if (is(command, "--taquillas")) {
        // With no desk open nothing is printed, and the status is still 0.
        for (const OpenDesk& desk : store->openDesks()) {
            out << describe(desk) << '\n';
        }
        out << std::flush;
        return statusAfterWriting(out, err);
    }
    // The other commands have returned by now, so this is --nuevo-dia. A command added to isOption
    // without a branch above would end up here and start a new day.
    const int status = office::runNewDay(*store, out, err);
    return status != 0 ? status : statusAfterWriting(out, err);
}

} // namespace app
