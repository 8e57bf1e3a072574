// reliable.cpp -- the ordered channel over datagrams: one message in flight, repeated until
// acknowledged; incoming messages delivered once each, in sequence order.
#include <algorithm>

#include "net/net.h"

namespace net {

void reliable_reset(ReliableChannel& channel) { channel = ReliableChannel{}; }

void reliable_queue(ReliableChannel& channel, std::uint8_t payload_type, const void* payload,
                    std::size_t size) {
  OutgoingMessage m;
  m.sequence = channel.send_seq++;
  m.payload_type = payload_type;
  const auto* bytes = static_cast<const std::uint8_t*>(payload);
  if (size > kPayloadMax) size = kPayloadMax;
  if (bytes && size) m.payload.assign(bytes, bytes + size);
  channel.outgoing.push_back(std::move(m));
}

const OutgoingMessage* reliable_due(ReliableChannel& channel, double now_s) {
  if (channel.outgoing.empty()) return nullptr;
  OutgoingMessage& first = channel.outgoing.front();
  if (first.send_at > now_s) return nullptr;
  first.send_at = now_s + kResendInterval;
  return &first;
}

void reliable_acknowledged(ReliableChannel& channel, std::uint32_t sequence) {
  if (!channel.outgoing.empty() && channel.outgoing.front().sequence == sequence)
    channel.outgoing.pop_front();
}

bool reliable_receive(ReliableChannel& channel, std::uint32_t sequence, std::uint8_t payload_type,
                      const std::vector<std::uint8_t>& payload,
                      std::vector<IncomingMessage>* deliver) {
  deliver->clear();
  // Sequences are compared as distances so that the channel survives wrapping past 2^32.
  const std::int32_t ahead = static_cast<std::int32_t>(sequence - channel.recv_seq);
  if (ahead < 0) return true;  // delivered before: acknowledged again, nothing more
  if (ahead > 0) {
    if (ahead > kEarlyMax) return false;
    const auto at =
        std::lower_bound(channel.early.begin(), channel.early.end(), sequence,
                         [&](const IncomingMessage& m, std::uint32_t s) {
                           return static_cast<std::int32_t>(m.sequence - channel.recv_seq) <
                                  static_cast<std::int32_t>(s - channel.recv_seq);
                         });
    if (at != channel.early.end() && at->sequence == sequence) return true;
    channel.early.insert(at, IncomingMessage{sequence, payload_type, payload});
    return true;
  }
  deliver->push_back(IncomingMessage{sequence, payload_type, payload});
  ++channel.recv_seq;
  while (!channel.early.empty() && channel.early.front().sequence == channel.recv_seq) {
    deliver->push_back(std::move(channel.early.front()));
    channel.early.erase(channel.early.begin());
    ++channel.recv_seq;
  }
  return true;
}

}  // namespace net
