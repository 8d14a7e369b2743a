/*
 * Spawns a program with its output sent to files, feeds its input from a second thread, waits for
 * it and then reads the files back. Files need no draining, so the parent can simply wait, and the
 * feeder keeps an input larger than the pipe from blocking it.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

extern char **environ;

namespace TaluvoTest {

namespace {

// Writes bytes into fd and closes it. The reader may stop early: the write
// then fails instead of raising SIGPIPE, which is blocked on this thread.
void Feed(int fd, const std::string &bytes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            break;
        }
        done += static_cast<size_t>(written);
    }
    // The reader sees the end of its input only once the write end is closed.
    close(fd);
}

}  // namespace

ProgramRun RunProgram(std::vector<std::string> words, const std::string &outputDirectory,
                      const ProgramStreams &streams) {
    // argv points into words, which must stay unchanged until the spawn.
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const std::string outPath =
        streams.outputPath.empty() ? outputDirectory + "/stdout.txt" : streams.outputPath;
    const std::string errPath = outputDirectory + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    int pipeEnds[2] = {-1, -1};
    // O_CLOEXEC keeps the child from holding the write end, which would hide the end of input from
    // it; the dup2 copy on standard input stays open.
    if (streams.input && pipe2(pipeEnds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    }
    ProgramRun run;
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::thread feeder;
    if (pipeEnds[0] >= 0) {
        // With this end left open, a child that quits early would not make write fail, and the
        // feeder could block for good.
        close(pipeEnds[0]);
        feeder = std::thread(Feed, pipeEnds[1], *streams.input);
    }
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
    } else {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            run.exitStatus = WEXITSTATUS(status);
        }
    }
    // Joined after a failed spawn too: destroying a std::thread that is still joinable would end
    // the test program.
    if (feeder.joinable()) {
        feeder.join();
    }
    if (streams.outputPath.empty()) {
        run.out = ReadWholeFile(outPath);
    }
    run.err = ReadWholeFile(errPath);
    return run;
}

}  // namespace TaluvoTest
