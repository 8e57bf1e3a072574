// fake_link.cpp -- simulated lag and loss on received datagrams, for testing over loopback.
#include "net/net.h"

namespace net {

bool fake_link_active(const FakeLink& link) { return link.lag_s > 0 || link.loss > 0; }

void fake_link_push(FakeLink& link, const void* bytes, std::size_t size, double now_s) {
  // A number in 0..32767, as the loss figure's scale (percent x 327) expects.
  const int r = static_cast<int>(link.random() >> 17);
  if (r < link.loss * 327) return;
  if (link.queue.size() >= static_cast<std::size_t>(kLagQueueMax)) return;
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  link.queue.push_back(FakeLink::Held{now_s, std::vector<std::uint8_t>(b, b + size)});
}

bool fake_link_pop(FakeLink& link, double now_s, std::vector<std::uint8_t>* out) {
  if (link.queue.empty() || link.queue.front().arrived_s + link.lag_s > now_s) return false;
  *out = std::move(link.queue.front().bytes);
  link.queue.pop_front();
  return true;
}

}  // namespace net
