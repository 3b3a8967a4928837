// Touch for the real tiers: TUIO 1.1 cursor bundles (/tuio/2Dcur: alive, set,
// fseq) sent over UDP on loopback to Qt's TUIO plugin, which the program loads
// with QT_QPA_GENERIC_PLUGINS=tuiotouch:udp=PORT. Positions are fractions of the
// focused window, as the plugin reads them. Standard library and POSIX sockets only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace real {

// A UDP port on loopback that nothing holds now (the port the kernel hands out
// for a socket bound to 0), or 0 when none could be had.
inline int freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t size = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// One finger on the surface: its session id and where it is (0 to 1 across the window).
struct Finger {
    int id;
    double x, y;
};

class TuioSender {
public:
    explicit TuioSender(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(std::uint16_t(port));
    }
    ~TuioSender()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TuioSender(const TuioSender&) = delete;
    TuioSender& operator=(const TuioSender&) = delete;

    bool ok() const { return m_fd >= 0; }

    // One frame: exactly these fingers are down, at these places; a finger left
    // out has lifted. Waits a little after it, so that the program handles each
    // frame as its own event, as a touch surface sends them.
    bool frame(const std::vector<Finger>& fingers)
    {
        std::vector<std::vector<char>> messages;
        {
            Message alive("alive");
            for (const Finger& f : fingers)
                alive.add(std::int32_t(f.id));
            messages.push_back(alive.bytes("s" + std::string(fingers.size(), 'i')));
        }
        for (const Finger& f : fingers) {
            Message set("set");
            set.add(std::int32_t(f.id));
            for (float v : {float(f.x), float(f.y), 0.0f, 0.0f, 0.0f})
                set.add(v);
            messages.push_back(set.bytes("sifffff"));
        }
        Message fseq("fseq");
        fseq.add(std::int32_t(++m_frame));
        messages.push_back(fseq.bytes("si"));

        std::vector<char> bundle;
        append(bundle, "#bundle");
        for (int i = 0; i < 7; ++i)
            bundle.push_back(i == 6 ? 1 : 0); // time tag 1: at once
        bundle.push_back(0);
        for (const std::vector<char>& m : messages) {
            appendInt(bundle, std::int32_t(m.size()));
            bundle.insert(bundle.end(), m.begin(), m.end());
        }
        const ssize_t sent =
            ::sendto(m_fd, bundle.data(), bundle.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return sent == ssize_t(bundle.size());
    }

    // A finger put down at x, y and lifted there.
    bool tap(double x, double y, int id = 1) { return frame({{id, x, y}}) && frame({}); }

private:
    // An OSC message to /tuio/2Dcur: its command, then its arguments, big-endian.
    class Message {
    public:
        explicit Message(const char* command) { m_command = command; }
        void add(std::int32_t v) { appendInt(m_args, v); }
        void add(float v)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            appendInt(m_args, std::int32_t(bits));
        }
        std::vector<char> bytes(const std::string& types) const
        {
            std::vector<char> out;
            append(out, "/tuio/2Dcur");
            append(out, "," + types);
            append(out, m_command);
            out.insert(out.end(), m_args.begin(), m_args.end());
            return out;
        }

    private:
        std::string m_command;
        std::vector<char> m_args;
    };

    // An OSC string: its bytes, a terminating zero, zeros up to a multiple of 4.
    static void append(std::vector<char>& out, const std::string& s)
    {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        while (out.size() % 4)
            out.push_back(0);
    }
    static void appendInt(std::vector<char>& out, std::int32_t v)
    {
        const std::uint32_t u = std::uint32_t(v);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char((u >> shift) & 0xff));
    }

    int m_fd = -1;
    sockaddr_in m_to{};
    int m_frame = 0;
};

} // namespace real
