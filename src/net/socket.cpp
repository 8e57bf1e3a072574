// socket.cpp -- addresses and the non-blocking UDP socket over POSIX sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/net.h"

namespace net {

namespace {

std::string g_last_error;

void note_error(int code) {
  if (code == EAGAIN || code == EWOULDBLOCK) return;  // nothing waiting is no fault
  g_last_error = errno_name(code);
}

sockaddr_in to_sockaddr(const Address& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = a.host;
  s.sin_port = htons(a.port);
  return s;
}

}  // namespace

std::string errno_name(int code) {
  switch (code) {
#define KV_ERRNO(name) \
  case name:           \
    return #name;
    KV_ERRNO(EACCES)
    KV_ERRNO(EADDRINUSE)
    KV_ERRNO(EADDRNOTAVAIL)
    KV_ERRNO(EAFNOSUPPORT)
    KV_ERRNO(EAGAIN)
    KV_ERRNO(EBADF)
    KV_ERRNO(ECONNREFUSED)
    KV_ERRNO(ECONNRESET)
    KV_ERRNO(EDESTADDRREQ)
    KV_ERRNO(EFAULT)
    KV_ERRNO(EHOSTDOWN)
    KV_ERRNO(EHOSTUNREACH)
    KV_ERRNO(EINTR)
    KV_ERRNO(EINVAL)
    KV_ERRNO(EISCONN)
    KV_ERRNO(EMFILE)
    KV_ERRNO(EMSGSIZE)
    KV_ERRNO(ENETDOWN)
    KV_ERRNO(ENETUNREACH)
    KV_ERRNO(ENFILE)
    KV_ERRNO(ENOBUFS)
    KV_ERRNO(ENOMEM)
    KV_ERRNO(ENOTCONN)
    KV_ERRNO(ENOTSOCK)
    KV_ERRNO(EOPNOTSUPP)
    KV_ERRNO(EPERM)
    KV_ERRNO(EPROTONOSUPPORT)
    KV_ERRNO(EPROTOTYPE)
    KV_ERRNO(ETIMEDOUT)
#undef KV_ERRNO
    default:
      return std::to_string(code);
  }
}

std::string net_take_error() {
  std::string text;
  text.swap(g_last_error);
  return text;
}

bool split_address(const char* text, int default_port, std::string* host, int* port) {
  const std::string all = text ? text : "";
  *host = all;
  *port = default_port;
  const std::size_t colon = all.rfind(':');
  if (colon != std::string::npos) {
    const std::string tail = all.substr(colon + 1);
    char* end = nullptr;
    const long value = tail.empty() ? 0 : std::strtol(tail.c_str(), &end, 10);
    const bool digits = !tail.empty() && tail.find_first_not_of("0123456789") == std::string::npos;
    if (digits && value >= 1 && value <= 65535) {
      *host = all.substr(0, colon);
      *port = static_cast<int>(value);
    }
  }
  return !host->empty();
}

bool net_resolve(const char* text, int default_port, Address* out) {
  std::string host;
  int port = 0;
  if (!split_address(text, default_port, &host, &port)) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  out->host = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  out->port = static_cast<std::uint16_t>(port);
  freeaddrinfo(found);
  return true;
}

std::string address_text(const Address& address) {
  char host[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address.host;
  inet_ntop(AF_INET, &a, host, sizeof host);
  return std::string(host) + ":" + std::to_string(address.port);
}

int net_socket(int port, std::uint32_t bind_host) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    note_error(errno);
    return -1;
  }
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    note_error(errno);
    ::close(s);
    return -1;
  }
  if (port || bind_host) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = bind_host;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
      note_error(errno);
      ::close(s);
      return -1;
    }
  }
  return s;
}

int net_send(int socket, const void* bytes, int length, const Address& to) {
  const sockaddr_in a = to_sockaddr(to);
  const ssize_t n = ::sendto(socket, bytes, static_cast<std::size_t>(length), 0,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (n < 0) {
    note_error(errno);
    return -1;
  }
  return static_cast<int>(n);
}

int net_receive(int socket, void* buffer, int size, Address* from) {
  for (;;) {
    sockaddr_in a{};
    socklen_t a_size = sizeof a;
    // MSG_TRUNC returns the datagram's real length, so one longer than the buffer is seen
    // and dropped rather than handled cut short.
    const ssize_t n = ::recvfrom(socket, buffer, static_cast<std::size_t>(size), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&a), &a_size);
    if (n < 0) {
      // A refused earlier send shows up here on Linux; it is not a datagram.
      if (errno == ECONNREFUSED) continue;
      note_error(errno);
      return -1;
    }
    if (n > size) continue;
    if (from) {
      from->host = a.sin_addr.s_addr;
      from->port = ntohs(a.sin_port);
    }
    return static_cast<int>(n);
  }
}

void net_close(int socket) {
  if (socket >= 0) ::close(socket);
}

int net_local_port(int socket) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) < 0) return 0;
  return ntohs(a.sin_port);
}

}  // namespace net
