#pragma once

#include <QString>
#include <optional>

namespace portiva
{

// The window's side of the link choice, as the modem session sees it: what the link menu and
// the network modem's panel show of the choice in force, and what the operator typed there.
// Every call has a harmless default, so that headless code and tests override only what they
// look at.
class LinkView
{
public:
    // The network modem's buttons as a step of the link leaves them.
    enum class NetworkButtons {
        Idle,       // nothing connected: Connect, host and port usable; AT, Init Modem and
                    // Disconnect not
        Connecting, // host and port fixed, AT and Init Modem usable
        Connected,  // the operator said yes: Disconnect in place of Connect
        LinkUp,     // the modem answered the connection: Disconnect usable
        OtherLink,  // another link chosen: neither Connect nor Disconnect shown
    };

    virtual ~LinkView() = default;
    // The link menu checks the item of the choice in force (Other when the port is the one
    // chosen under it), and only that one, and the delivery-report item in force.
    virtual void showLinkChoice(int lastComPort, int otherComPort, bool reportsOn)
    {
        (void)lastComPort;
        (void)otherComPort;
        (void)reportsOn;
    }
    // The Other item names the port the operator chose under it.
    virtual void showOtherPort(int port) { (void)port; }
    // The device the Other item opens.
    virtual void showOtherDevice(const QString &device) { (void)device; }
    // The network modem's group, shown only while the network modem is chosen.
    virtual void showNetworkGroup(bool on) { (void)on; }
    virtual void showNetworkButtons(NetworkButtons state) { (void)state; }
    // Host and port as typed; none where the window has no box for them.
    virtual std::optional<QString> typedHost() const { return std::nullopt; }
    virtual std::optional<QString> typedPort() const { return std::nullopt; }
    virtual void showHostAndPort(const QString &host, const QString &port)
    {
        (void)host;
        (void)port;
    }
};

} // namespace portiva
