#pragma once

#include <QByteArray>
#include <QString>

class PacketTunnelProvider;

// Stands in for the VPN service that runs a packet-tunnel provider: it drives one provider over a line
// protocol, one JSON object per line, on standard input and standard output.
//
// The first line carries the tunnel profile's provider configuration, and only that line does: the
// configuration holds a private key, so it never travels in arguments or the environment and is never
// echoed or logged.
//     {"providerConfiguration": {"WgQuickConfig": "..."}}   or   {"providerConfiguration": null}
// Requests follow, each calling one operation of the provider:
//     {"op": "start"}  {"op": "stop", "reason": N}  {"op": "sleep"}  {"op": "wake"}
//     {"op": "message", "data": "<base64>"}
// Requests reach the provider one at a time, in the order they came, and every completion is answered
// with one line. Work a provider queues on the global thread pool for a request (a start completing on
// a worker) is done, for up to two seconds, before the next request is handed over, so answers and log
// lines come in the order of the requests; a completion that never comes (the base provider's start)
// holds nothing up:
//     {"op": "start", "error": null}  or  {"op": "start", "error": {"domain": "...", "code": N, "description": "..."}}
//     {"op": "stop" | "sleep", "error": null}
//     {"op": "message", "reply": "<base64>"}  or  {"op": "message", "reply": null}
// Wake has no completion; it is acknowledged with {"op": "wake", "error": null} once it has returned, so
// that the peer can keep requests and answers in step.
//
// A request that cannot be read is ignored with a line on standard error (standard output carries
// answers only). A first line that is not a configuration line ends the host with status 2. Lines are
// at most maxLineBytes (1 MiB) long: a longer one is read past without being kept, and counts as a
// request that cannot be read (or, first, as a line that is not a configuration).
class PacketTunnelProviderHost {
public:
    static constexpr std::size_t maxLineBytes = 1024 * 1024;

    explicit PacketTunnelProviderHost(PacketTunnelProvider& provider);

    // Serves requests until standard input closes, then waits for completions still running on worker
    // threads and returns the exit status. A provider may end the process earlier itself.
    int exec();

private:
    bool takeConfiguration(const QByteArray& line);
    void handleRequest(const QByteArray& line);

    PacketTunnelProvider& m_provider;
};
