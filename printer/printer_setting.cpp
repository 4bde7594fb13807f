/*
 * Turns the command-line option and the environment into a printer setting, a refusal in words, or
 * nothing when no printer is named. An empty variable counts as unset throughout. The queue's name
 * is checked first, and the paper is read only once there is a usable name.
 */
#include "printer/printer_setting.h"

#include "encoding/printable.h"

#include <cstdlib>
#include <string_view>

namespace printer {

namespace {

constexpr char defaultStation[] = "Central de autobuses";

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// CUPS takes a queue's name into a URI; what it refuses to name a queue, the desk refuses too.
bool isQueueName(std::string_view name) {
    constexpr std::size_t longest = 127;
    if (name.empty() || name.size() > longest) {
        return false;
    }
    for (const char character : name) {
        // Bytes past '~' are refused whether char is signed or not: negative, they fail the first
        // test; positive, the second. So a name with an accented letter is no queue name.
        if (character <= ' ' || character > '~' || character == '/' || character == '#' ||
            character == '\\' || character == '\'' || character == '"') {
            return false;
        }
    }
    return true;
}

} // namespace

std::variant<std::optional<PrinterSetting>, SettingRefusal>
printerSettingOf(const char* optionDestination) {
    // An option given but empty does not fall back to the variable: it reaches isQueueName and is
    // refused.
    const char* destination =
        optionDestination != nullptr ? optionDestination : variable("TAQUILLA_IMPRESORA");
    if (destination == nullptr) {
        return std::optional<PrinterSetting>{};
    }
    if (!isQueueName(destination)) {
        return SettingRefusal{"nombre de impresora no valido: \"" +
                              encoding::printableAscii(destination) + "\""};
    }
    PrinterSetting setting{destination};
    if (const char* width = variable("TAQUILLA_ANCHO")) {
        // "80" passes both tests and leaves the width PrinterSetting starts with.
        if (std::string_view(width) == "58") {
            setting.width = PaperWidth::narrow58;
        } else if (std::string_view(width) != "80") {
            return SettingRefusal{"TAQUILLA_ANCHO no valido (58 u 80): \"" +
                                  encoding::printableAscii(width) + "\""};
        }
    }
    return std::optional<PrinterSetting>{setting};
}

std::string stationName() {
    const char* name = variable("TAQUILLA_CENTRAL");
    return name != nullptr ? name : defaultStation;
}

} // namespace printer
