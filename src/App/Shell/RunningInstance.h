#pragma once

#include "App/Shell/LaunchActivation.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

// One Marovi per data folder in a person's session: launched again while it runs (a second
// click on its launcher, its window on another workspace), Marovi brings the running one's
// window forward instead of opening a second window that can only say the folder is in use.
//
// The running instance is the process that holds an exclusive lock on a file in the runtime
// folder named after the data folder, and it listens on a local socket beside it from the
// moment it takes the lock. A launch that finds the lock held asks over the socket and waits
// for the answer; without one (a hung instance) it starts as before. Whoever takes the lock
// may remove a socket an earlier instance left behind, as no live process can listen there.
// Of two launches at the same moment one takes the lock and answers the other as soon as its
// event loop runs. A process that writes the folder without being launched (marovi-index)
// takes no part: a launch beside it shows why the index cannot open.
//
// With its request a launch hands over what its launcher gave it for showing a window (see
// LaunchActivation): it shows none, and the running instance's window needs it to come forward
// and to end the launch's startup notification.
class RunningInstance final : public QObject {
    Q_OBJECT

public:
    // Brings a main window forward for the launch that asked; false when there is none (the
    // application is ending).
    using Activation = std::function<bool(const LaunchActivation &launch)>;

    // How long a launch waits for the running instance to connect and answer.
    static constexpr std::chrono::milliseconds answerTime {1000};

    // Takes the data folder's part of the running instance, or, when another process holds it,
    // asks that one to bring its window forward for this launch. Blocks for at most answerTime,
    // before any window exists.
    RunningInstance(const QString &dataFolder, const LaunchActivation &launch, QObject *parent = nullptr);
    ~RunningInstance() override;

    // The running instance brought its window forward at this launch's request: the launch
    // has nothing left to do.
    bool isHandedOver() const { return m_handedOver; }

    // What a later launch's request does here, from the event loop. Without it, or when it
    // returns false, the launch gets no answer and starts as it would without this instance.
    void setActivation(Activation activation);

private:
    bool askRunningInstance(const QString &socket, const LaunchActivation &launch);
    void listen(const QString &socket);
    void answer(QLocalSocket *launch);

    int m_lockDescriptor = -1;
    bool m_handedOver = false;
    QLocalServer *m_server = nullptr;
    Activation m_activation;
};
