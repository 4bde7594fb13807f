#include "child_process.h"

#include <cstdlib>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

extern char** environ;

namespace harness {

namespace {

[[noreturn]] void failInChild(const char* message, int status) {
    const ssize_t ignored = write(STDERR_FILENO, message, std::char_traits<char>::length(message));
    static_cast<void>(ignored);
    _exit(status);
}

} // namespace

Environment preloading(const std::string& library, Environment environment) {
    const auto given = environment.find("ASAN_OPTIONS");
    const char* ours = std::getenv("ASAN_OPTIONS");
    const std::string options = given != environment.end() && given->second ? *given->second
                                : ours != nullptr                           ? ours
                                                                            : "";
    environment["LD_PRELOAD"] = library;
    environment["ASAN_OPTIONS"] =
        (options.empty() ? options : options + ":") + "verify_asan_link_order=0";
    return environment;
}

std::vector<std::string> childEnvironment(const Environment& extraEnv) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    // A size in the environment would override the one the terminal reports.
    variables.erase("LINES");
    variables.erase("COLUMNS");
    variables.erase("LC_ALL");
    variables.erase("LC_CTYPE");
    // A printer of the shell's would print every test's sales; the tests that print name their own.
    for (const char* printing : {"TAQUILLA_IMPRESORA", "TAQUILLA_ANCHO", "TAQUILLA_CENTRAL"}) {
        variables.erase(printing);
    }
    variables["TERM"] = "xterm-256color";
    variables["LANG"] = "C.UTF-8";
    for (const auto& [name, value] : extraEnv) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls from here to exec: the parent may hold locks we cannot see.
void execChild(const std::string& workDir, char** argv, char** envp) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        sigaction(signalNumber, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Tests end programs with signals that dump core; the dumps would only fill the disk.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (chdir(workDir.c_str()) != 0) {
        failInChild("terminal harness: cannot enter the working directory\n", 126);
    }
    execvpe(argv[0], argv, envp);
    failInChild("terminal harness: cannot start the program\n", 127);
}

} // namespace harness
