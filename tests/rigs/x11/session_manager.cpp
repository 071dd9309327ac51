// A minimal X session manager (XSMP) for tests: session_manager COMMAND [ARG...]
// It runs COMMAND with SESSION_MANAGER pointing at itself and TEST_SESSION_LOG naming a log
// file.  On SIGUSR1 it asks every client to save for the end of the session, letting them
// interact; the log records each client's answer ("interact-done cancel=0|1",
// "save-yourself-done success=0|1"), and a session that nobody declined ends with Die.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The signal handler does nothing but set this flag. The loop in main sends the save requests,
// because ICE calls allocate memory and write to sockets, which a handler must not do.
volatile sig_atomic_t endRequested = 0;
FILE* logFile = nullptr;
// A client is added in registerClient and removed in closeConnection.
std::vector<SmsConn> clients;
// Carries a cancel from interactDone to the next saveYourselfDone, which acts on it and clears it.
bool declined = false;

void note(const std::string& line) {
    std::fprintf(logFile, "%s\n", line.c_str());
    // Flushed line by line, so that a test can read an answer while the manager still runs.
    std::fflush(logFile);
}

Status registerClient(SmsConn conn, SmPointer, char*) {
    // The client's previous ID is ignored and a new one is generated. The library allocates it
    // with malloc, so it is freed here once the reply has gone out.
    char* id = SmsGenerateClientID(conn);
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    clients.push_back(conn);
    return ok;
}

void interactRequest(SmsConn conn, SmPointer, int) {
    // Granted at once without a queue, so several clients may be interacting at the same time.
    SmsInteract(conn);
}

void interactDone(SmsConn, SmPointer, Bool cancel) {
    // Or-ed, so that a later answer cannot take back a refusal: cancel=1 followed by cancel=0
    // still counts as declined.
    declined = declined || cancel;
    note(std::string("interact-done cancel=") + (cancel ? "1" : "0"));
}

// A save that a client asks for itself is ignored; saves start only from SIGUSR1.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void phase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

void saveYourselfDone(SmsConn conn, SmPointer, Bool success) {
    note(std::string("save-yourself-done success=") + (success ? "1" : "0"));
    // Only a cancelled interaction keeps the client alive. The success value is logged but decides
    // nothing: success=0 without a cancel still leads to Die.
    if (declined) {
        SmsShutdownCancelled(conn);
    } else {
        SmsDie(conn);
    }
    declined = false;
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    // The ICE connection must be fetched first, because SmsCleanUp frees conn. The erase
    // afterwards only compares the pointer value.
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceCloseConnection(ice);
    std::erase(clients, conn);
}

// The callback owns the properties and their array and must free both. Nothing is stored, which is
// why getProperties answers with an empty list.
void setProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(props[i]);
    }
    std::free(props);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}
void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

Status newClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
    *mask = ~0UL;
    // The mask above claims that all callbacks are supplied, so each one has to be set, even those
    // that do nothing. No manager data is set, and the callbacks ignore that argument.
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = phase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    return 1;
}

Bool anyHost(char*) {
    return True;  // local test clients only
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: session_manager COMMAND [ARG...]\n");
        return 2;
    }
    char error[256];
    if (!SmsInitialize("norteka-test", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 2;
    }
    int listenCount = 0;
    IceListenObj* listens = nullptr;
    if (!IceListenForConnections(&listenCount, &listens, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 2;
    }
    for (int i = 0; i < listenCount; ++i) {
        IceSetHostBasedAuthProc(listens[i], anyHost);
    }
    // One string naming all listening sockets. It goes into the environment before the fork, so
    // that the child inherits it and finds the sockets already open.
    char* ids = IceComposeNetworkIdList(listenCount, listens);
    char logName[] = "/tmp/norteka-session-XXXXXX";
    // mkstemp replaces the X's in logName itself, so the name exported below is that of the real
    // file.
    const int logFd = ::mkstemp(logName);
    logFile = ::fdopen(logFd, "w");
    ::setenv("SESSION_MANAGER", ids, 1);
    ::setenv("TEST_SESSION_LOG", logName, 1);
    struct sigaction onUsr1 {};
    onUsr1.sa_handler = [](int) { endRequested = 1; };
    onUsr1.sa_flags = SA_RESTART;  // ICE reads must not fail with EINTR
    ::sigaction(SIGUSR1, &onUsr1, nullptr);
    // A client that goes away is not an error of the session manager.
    IceSetIOErrorHandler([](IceConn) {});

    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::_Exit(127);
    }
    std::vector<IceConn> connections;
    int status = 0;
    // waitpid gives 0 while the child runs. The loop ends when the child does, and status then
    // holds its result.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (endRequested) {
            // Cleared before the requests are sent, so that a signal arriving meanwhile is kept
            // for the next pass.
            endRequested = 0;
            for (SmsConn c : clients) {
                // True announces a shutdown, and False says that the save need not be fast.
                SmsSaveYourself(c, SmSaveBoth, True, SmInteractStyleAny, False);
            }
        }
        // Listening sockets come first, then the connections, so connections[k] is at listenCount
        // + k: with two listeners, connections[1] is fds[3].
        std::vector<pollfd> fds;
        for (int i = 0; i < listenCount; ++i) {
            fds.push_back({IceGetListenConnectionNumber(listens[i]), POLLIN, 0});
        }
        for (IceConn c : connections) {
            fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        }
        // A signal interrupts poll even with SA_RESTART. That, like the 50 ms timeout, leads back
        // to the top, where the child and endRequested are checked again.
        if (::poll(fds.data(), fds.size(), 50) <= 0) {
            continue;
        }
        // Only the connections polled just now have events; new ones wait for the next poll.
        const std::size_t polled = connections.size();
        for (int i = 0; i < listenCount; ++i) {
            if (fds[static_cast<std::size_t>(i)].revents & POLLIN) {
                IceAcceptStatus accepted;
                if (IceConn c = IceAcceptConnection(listens[i], &accepted)) {
                    connections.push_back(c);
                }
            }
        }
        for (std::size_t k = 0; k < polled; ++k) {
            if (!(fds[static_cast<std::size_t>(listenCount) + k].revents & (POLLIN | POLLHUP))) {
                continue;
            }
            IceConn c = connections[k];
            if (IceConnectionStatus(c) == IceConnectPending) {
                IceProcessMessages(c, nullptr, nullptr);
            } else if (IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError) {
                IceCloseConnection(c);
                // Only set to null here, since erasing at once would shift the later connections
                // away from their entries in fds.
                connections[k] = nullptr;
            }
        }
        std::erase(connections, nullptr);
    }
    std::fclose(logFile);
    ::unlink(logName);
    std::free(ids);
    IceFreeListenObjs(listenCount, listens);
    // The command's own exit code is passed on; a command killed by a signal gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
