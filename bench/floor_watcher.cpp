// The floor of an idle desk's share of another desk's commit: a watch of the folder that wakes
// only when a file is renamed into it and looks at that file, as a desk must to notice a save.
// Writes a line to standard output once it watches; ends at the end of its standard input.
//
//     floor_watcher FOLDER

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: floor_watcher FOLDER\n", stderr);
        return 2;
    }
    const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (folder < 0 || watch < 0 || inotify_add_watch(watch, argv[1], IN_MOVED_TO) < 0) {
        std::perror("floor_watcher");
        return 1;
    }
    if (write(STDOUT_FILENO, "watching\n", 9) != 9) {
        return 1;
    }
    pollfd watched[2] = {{watch, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            continue;
        }
        if (watched[1].revents != 0) {
            return 0;
        }
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            struct stat status {};
            if (event->len > 0) {
                static_cast<void>(fstatat(folder, event->name, &status, AT_SYMLINK_NOFOLLOW));
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}
