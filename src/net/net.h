// net.h -- the multiplayer client and the race server's datagrams: addresses and the UDP
// socket, every datagram's layout in both directions, the reliable ordered channel, the
// client's connection state machine and the server.
//
// Everything on the wire is little-endian 32-bit integers and 8-bit text. Every received
// datagram is checked against its layout before a byte of it is used: a datagram that is
// short, long or names more than it holds is dropped.
//
// The client's call order (the shell's main loop): `net_service` once per tick while a server
// address is set, before the race tick; the race side is reached only through `ClientHooks`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "race/race.h"
#include "sim/sim.h"

namespace data {
struct DataStream;
}

namespace net {

constexpr int kDefaultPort = 19800;
constexpr std::uint32_t kProtocolVersion = 6;
constexpr int kSlots = 160;
constexpr int kNoSlot = 160;           // `slot`, `entry` and `last_rider_slot`: none
constexpr int kDatagramMax = 1023;     // received datagrams longer than this are dropped
constexpr int kPayloadMax = 466;       // a reliable message's payload
constexpr int kClientInfoMax = 465;    // the client information text
constexpr int kStateEntrySize = 47;    // slot, status, tick, StateRecord
constexpr int kStatesHeaderSize = 17;  // type, race, server tick, echo, count
constexpr int kUploadChunk = 256;      // file bytes per "sendpart -" message
constexpr int kHistoryMax = 16;        // the front end's address history
constexpr int kAddressMax = 127;
constexpr int kKnockoutEntries = 16;
constexpr int kLagQueueMax = 1024;
constexpr double kHandshakeInterval = 1.0;  // s between handshake sends
constexpr double kResendInterval = 0.5;     // s between repeats of the message in flight
constexpr double kChunkInterval = 0.25;     // s between upload chunks
constexpr double kDefaultOffCourseBias = 10;
constexpr double kDefaultOffCourseScale = 1.5;
// The race clock a server's first tick may set, at most.
constexpr std::uint32_t kServerTickMax = 1u << 30;

// Datagram types (the first byte). Some numbers mean one thing from the client and another
// from the server: the name says which.
enum DatagramType : std::uint8_t {
  kHello = 0,            // client
  kServerFull = 1,       // server
  kHelloReply = 2,       // server: slot, session id, protocol version
  kClientInfo = 3,       // client
  kRaceInfo = 4,         // server: the race and its track
  kTrackAck = 5,         // client
  kRiderInfo = 6,        // server: another rider's information
  kRiderAck = 7,         // client
  kRaceStart = 8,        // server: this client's entry
  kReady = 9,            // client
  kServerTick = 10,      // server
  kStates = 11,          // both: the client's own state / the server's state records
  kRestartRequest = 13,  // client; from the server a value the client ignores
  kRestart = 14,         // server: a new race id; client: its acknowledgment
  kLeave = 15,           // both: leaving / the connection is over
  kServerText = 16,      // server: a text, then the connection fails
  kReliable = 17,        // both
  kAck = 18,             // both
};

// Reliable payload types.
enum PayloadType : std::uint8_t {
  kPayloadClientInfo = 3,  // client: changed client information text
  kPayloadText = 19,       // server: a text to show; client: a chat line
  kPayloadPasses = 21,     // both: gate passes
  kPayloadCommand = 24,    // server: a command; client: the upload texts
};

// ---------------------------------------------------------------------------
// Socket layer (socket.cpp). A socket is a file descriptor, -1 for none.

struct Address {
  std::uint32_t host = 0;  // IPv4, network byte order
  std::uint16_t port = 0;  // host byte order
  bool operator==(const Address&) const = default;
};

// Splits "host[:port]": when the text after the last ":" is a port number (1..65535,
// digits only) it is the port and the part before it the host; otherwise the whole text is
// the host and `default_port` the port. False for an empty host.
bool split_address(const char* text, int default_port, std::string* host, int* port);
// Looks the host up (IPv4, the first address); false when it cannot be resolved.
bool net_resolve(const char* text, int default_port, Address* out);
// "a.b.c.d:port".
std::string address_text(const Address& address);
// A non-blocking IPv4 datagram socket bound to `port` of `bind_host` (0: any port, any
// host); -1 on failure.
int net_socket(int port = 0, std::uint32_t bind_host = 0);
// Bytes sent or received, -1 on failure or when nothing is waiting. A received datagram
// longer than `size` is dropped (and -1 returned for it only when no other is waiting).
int net_send(int socket, const void* bytes, int length, const Address& to);
int net_receive(int socket, void* buffer, int size, Address* from);
void net_close(int socket);
// The port a socket is bound to; 0 when unknown.
int net_local_port(int socket);
// The name of the last failed call's errno ("ECONNREFUSED"); "" when there was none or the
// call would have blocked. Cleared by reading.
std::string net_take_error();
// errno's symbolic name, or its decimal number when unknown.
std::string errno_name(int code);

// ---------------------------------------------------------------------------
// Wire layouts (wire.cpp): the one place that knows where each field lies.

// Reads fields off a received datagram; once a read would pass its end, `ok` is false and
// every further read returns zeros.
struct WireReader {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  bool ok = true;
};
WireReader wire_reader(const void* bytes, std::size_t size);
std::uint8_t read_u8(WireReader& r);
std::uint16_t read_u16(WireReader& r);
std::uint32_t read_u32(WireReader& r);
void read_bytes(WireReader& r, void* out, std::size_t count);
// The rest of the datagram as text, cut at its first zero byte.
std::string read_rest_text(WireReader& r);
std::size_t remaining(const WireReader& r);

// Builds a datagram in a fixed buffer; `ok` is false once something did not fit.
struct WireWriter {
  std::uint8_t bytes[kDatagramMax + 1] = {};
  std::size_t size = 0;
  bool ok = true;
};
void write_u8(WireWriter& w, std::uint8_t v);
void write_u16(WireWriter& w, std::uint16_t v);
void write_u32(WireWriter& w, std::uint32_t v);
void write_bytes(WireWriter& w, const void* data, std::size_t count);
void write_text(WireWriter& w, const std::string& text);

// The header of every client datagram after the hello: who sends it.
struct ClientHeader {
  std::uint32_t slot = kNoSlot;
  std::uint32_t session_id = 0;
};

// What a client sends, decoded by the server. Fields not in the type's layout stay zero.
struct ClientDatagram {
  DatagramType type = kHello;
  ClientHeader header;
  bool has_password = false;          // hello
  std::uint32_t proof = 0;            // client information
  std::string text;                   // client information
  std::uint32_t race_id = 0;          // 5, 7, 9, 11, 14
  std::uint32_t value = 0;            // 7: last rider slot; 13: the value; 18: sequence
  std::uint32_t server_tick = 0;      // 11: the newest server tick seen
  std::uint32_t client_tick = 0;      // 11
  sim::StateRecord record{};          // 11
  std::uint32_t sequence = 0;         // 17
  std::uint8_t payload_type = 0;      // 17
  std::vector<std::uint8_t> payload;  // 17
};
// False for an unknown type or a datagram whose length does not match its layout.
bool decode_client_datagram(const void* bytes, std::size_t size, ClientDatagram* out);

void encode_hello(WireWriter& w, bool has_password);
void encode_client_info(WireWriter& w, const ClientHeader& h, std::uint32_t proof,
                        const std::string& text);
// Types 5, 9, 14 (race id), 13 (the value 1), 18 (a sequence): the header and one u32.
void encode_header_u32(WireWriter& w, DatagramType type, const ClientHeader& h,
                       std::uint32_t value);
void encode_rider_ack(WireWriter& w, const ClientHeader& h, std::uint32_t race_id,
                      std::uint32_t last_rider_slot);
void encode_client_state(WireWriter& w, const ClientHeader& h, std::uint32_t race_id,
                         std::uint32_t server_tick, std::uint32_t client_tick,
                         const sim::StateRecord& record);
void encode_leave(WireWriter& w, const ClientHeader& h);
void encode_client_reliable(WireWriter& w, const ClientHeader& h, std::uint32_t sequence,
                            std::uint8_t payload_type, const std::uint8_t* payload,
                            std::size_t size);

// The race information of a race info datagram.
struct RaceInfo {
  std::uint32_t race_id = 0;
  std::uint32_t duration = 0;  // ticks; 0: a race by laps
  std::uint32_t laps = 0;
  std::uint32_t start_tick = 0;
  race::TrackDigest digest;
  std::string track;
};

// One record of a server states datagram.
struct StateEntry {
  std::uint16_t slot = 0;
  std::uint16_t status = 0;  // state_status
  std::uint32_t tick = 0;
  sim::StateRecord record{};
};

// The status word of a rider in a states datagram: bit 0 set once it has finished; bits 1..15
// its round trip to the server in ticks plus one (at most 32766 ticks), 0 while the server has
// not measured it. That gives every client each rider's ping for the lobby.
std::uint16_t state_status(bool finished, int round_trip_ticks);  // round trip -1: unknown
// The round trip (ticks) a status word carries; -1 when it carries none.
int status_round_trip(std::uint16_t status);

// What a server sends, decoded by the client. A states datagram keeps the records that fit;
// `truncated` tells that it claimed more.
struct ServerDatagram {
  DatagramType type = kServerFull;
  std::uint32_t slot = 0, session_id = 0, version = 0;  // hello reply
  RaceInfo race;                                        // race info
  std::uint32_t race_id = 0;                            // 6, 8, 10, 11, 14
  std::uint32_t value = 0;                              // 6: rider slot; 8: entry; 13: the value
  std::string text;                                     // 6, 8: client information; 16: the text
  std::uint32_t server_tick = 0, echo = 0;              // 10, 11
  std::vector<StateEntry> states;                       // 11
  bool truncated = false;                               // 11
  std::uint32_t sequence = 0;                           // 17, 18
  std::uint8_t payload_type = 0;                        // 17
  std::vector<std::uint8_t> payload;                    // 17
};
bool decode_server_datagram(const void* bytes, std::size_t size, ServerDatagram* out);

void encode_byte(WireWriter& w, DatagramType type);  // 1 and 15
void encode_hello_reply(WireWriter& w, std::uint32_t slot, std::uint32_t session_id,
                        std::uint32_t version);
void encode_race_info(WireWriter& w, const RaceInfo& race);
// Types 6 (rider slot and its text) and 8 (entry and the client's own text).
void encode_rider_text(WireWriter& w, DatagramType type, std::uint32_t race_id, std::uint32_t value,
                       const std::string& text);
void encode_server_tick(WireWriter& w, std::uint32_t race_id, std::uint32_t server_tick,
                        std::uint32_t echo);
// The states header; then `append_state` for each record (at most `kStatesPerDatagram`).
void encode_states_header(WireWriter& w, std::uint32_t race_id, std::uint32_t server_tick,
                          std::uint32_t echo, std::uint32_t count);
void append_state(WireWriter& w, const StateEntry& entry);
constexpr int kStatesPerDatagram = (kDatagramMax - kStatesHeaderSize) / kStateEntrySize;
void encode_server_u32(WireWriter& w, DatagramType type, std::uint32_t value);  // 13, 14, 18
void encode_server_text(WireWriter& w, const std::string& text);
void encode_server_reliable(WireWriter& w, std::uint32_t sequence, std::uint8_t payload_type,
                            const std::uint8_t* payload, std::size_t size);

// Gate passes (payload 21). From a client: race id, position k, tick. From the server: race
// id, a count and (slot, k, tick) records.
struct PassRecord {
  std::uint32_t slot = 0, position = 0, tick = 0;
};
std::vector<std::uint8_t> encode_client_pass(std::uint32_t race_id, std::uint32_t position,
                                             std::uint32_t tick);
bool decode_client_pass(const std::vector<std::uint8_t>& payload, std::uint32_t* race_id,
                        std::uint32_t* position, std::uint32_t* tick);
std::vector<std::uint8_t> encode_server_passes(std::uint32_t race_id,
                                               const std::vector<PassRecord>& passes);
// False when the count does not match the payload's length.
bool decode_server_passes(const std::vector<std::uint8_t>& payload, std::uint32_t* race_id,
                          std::vector<PassRecord>* passes);

// ---------------------------------------------------------------------------
// The reliable ordered channel (reliable.cpp): one message in flight, repeated until it is
// acknowledged; incoming messages delivered once each, in sequence order.

struct OutgoingMessage {
  double send_at = 0;  // s; 0: at once
  std::uint32_t sequence = 0;
  std::uint8_t payload_type = 0;
  std::vector<std::uint8_t> payload;
};

struct IncomingMessage {
  std::uint32_t sequence = 0;
  std::uint8_t payload_type = 0;
  std::vector<std::uint8_t> payload;
};

struct ReliableChannel {
  std::uint32_t send_seq = 0;  // the next sequence to send
  std::uint32_t recv_seq = 0;  // the next sequence expected
  std::deque<OutgoingMessage> outgoing;
  std::vector<IncomingMessage> early;  // sorted by sequence
};

// At most this many early messages are kept; one further ahead is dropped unacknowledged
// (the peer repeats it), so a peer cannot make the list grow without bound.
constexpr int kEarlyMax = 256;

void reliable_reset(ReliableChannel& channel);
// Appends a message (payloads over kPayloadMax are cut).
void reliable_queue(ReliableChannel& channel, std::uint8_t payload_type, const void* payload,
                    std::size_t size);
// The message to send now (the first, when its time has come), its repeat time set; null
// when there is none.
const OutgoingMessage* reliable_due(ReliableChannel& channel, double now_s);
// An acknowledgment: drops the first message when it carries that sequence.
void reliable_acknowledged(ReliableChannel& channel, std::uint32_t sequence);
// A received message: returns the messages now deliverable, in order (empty for a repeat or
// an early one). False when it was neither kept nor delivered (too far ahead): then it must
// not be acknowledged.
bool reliable_receive(ReliableChannel& channel, std::uint32_t sequence, std::uint8_t payload_type,
                      const std::vector<std::uint8_t>& payload,
                      std::vector<IncomingMessage>* deliver);

// ---------------------------------------------------------------------------
// Simulated lag and loss (fake_link.cpp): received datagrams wait `lag` seconds, and `loss`
// percent of them never arrive.

struct FakeLink {
  double lag_s = 0;  // 0..1
  int loss = 0;      // percent, 0..100
  struct Held {
    double arrived_s = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::deque<Held> queue;  // at most kLagQueueMax
  std::mt19937 random{12345};
};
bool fake_link_active(const FakeLink& link);
// Takes a datagram that arrived at `now_s` (or drops it).
void fake_link_push(FakeLink& link, const void* bytes, std::size_t size, double now_s);
// The oldest held datagram whose time has come; false when none.
bool fake_link_pop(FakeLink& link, double now_s, std::vector<std::uint8_t>* out);

// ---------------------------------------------------------------------------
// Texts (client_info.cpp): the client information and the server's commands.

struct RiderInfo {
  std::string model;  // bike model id
  std::string body_skin, bike_skin, wheel_skin, helmet_skin;
  std::string number;  // at most 3 characters
  std::string name;
};
// "%s|%s|%s|%s|%s\n%s\n%s", or "%s\n%s\n%s" (model, number, name) when the long form passes
// kClientInfoMax bytes; the short form is cut to fit.
std::string client_info_text(const RiderInfo& rider);
RiderInfo parse_client_info(const std::string& text);

// The server commands a client obeys.
struct Command {
  enum Kind {
    kUnknown,
    kNoArcade,
    kOffCourseBias,
    kOffCourseScale,
    kKnockout,
    kSendReady,
    kSendDenied
  };
  Kind kind = kUnknown;
  double value = 0;  // bias or scale
  std::array<int, kKnockoutEntries> knockout{};
};
Command parse_command(const std::string& text);

// The password proof: the first four bytes of SHA-1 (password, session id little-endian),
// in reverse order, read as a little-endian u32.
std::uint32_t password_proof(const std::string& password, std::uint32_t session_id);

// ---------------------------------------------------------------------------
// The client (client.cpp).

enum ClientState {
  kContacting = 0,
  kIdentified = 3,
  kTrackKnown = 5,
  kRiders = 7,
  kRaceSetUp = 9,
  kRacing = 11,
  kRestarting = 14,
  kLeaving = 15,
};

// What the race set-up needs from the server.
struct NetRaceSetup {
  std::string track;
  int duration = 0;  // ticks
  int laps = 0;
  int start_tick = 0;
  int own_slot = kNoSlot;
  bool spectator = false;  // `entry` is 160
  const std::array<RiderInfo, kSlots>* riders = nullptr;
  const std::array<bool, kSlots>* remote = nullptr;  // slots ridden by other clients
};

// Where the client meets the race; every member may be null (then it does nothing, and
// questions answer "no").
struct ClientHooks {
  void* context = nullptr;
  // Whether `track` is the folder name of an installed track.
  bool (*track_installed)(void* context, const char* track) = nullptr;
  // Sets the race up; false when it cannot (the track does not load). Fills the local
  // track's digest.
  bool (*setup_race)(void* context, const NetRaceSetup& setup, race::TrackDigest* digest) = nullptr;
  int (*tick)(void* context) = nullptr;                 // the race's tick counter
  void (*set_tick)(void* context, int tick) = nullptr;  // jump to the server's tick
  // The local bike's state; false when it has no bike.
  bool (*local_state)(void* context, sim::StateRecord* record) = nullptr;
  // The local bike's `passed` and the tick of its last pass.
  int (*local_passed)(void* context, int* last_pass_tick) = nullptr;
  // A remote rider's state at `tick`; false when the slot is not a remote rider with a bike.
  bool (*remote_state)(void* context, int slot, int tick, const sim::StateRecord& record) = nullptr;
  // A remote rider's gate pass k at `tick`; false when the slot has no bike.
  bool (*remote_pass)(void* context, int slot, int position, int tick) = nullptr;
  void (*passes_done)(void* context) = nullptr;  // after a batch of passes: update_order
  // Switches arcade physics off on every local bike; true when it was on.
  bool (*disable_arcade)(void* context) = nullptr;
  void (*off_course)(void* context, double bias, double scale) = nullptr;
  // A server text (also written into the demo being recorded).
  void (*server_text)(void* context, const char* text) = nullptr;
  int (*menu_page)(void* context) = nullptr;  // the front end's page, -1: none open
};

// Where the client's datagrams go: the socket, or a test's or fuzzer's stand-in.
struct ClientTransport {
  void* context = nullptr;
  int (*send)(void* context, const void* bytes, int length) = nullptr;
  int (*receive)(void* context, void* buffer, int size) = nullptr;  // -1: none waiting
};

struct Client {
  std::string address;          // server address text; empty: not connecting
  std::string password;         // server password text
  bool stock_shapes_ok = true;  // the start-up check of the stock shape files
  bool open = false;            // a connection exists (a socket, or the transport stand-in)
  int socket = -1;
  Address server;
  ClientTransport transport;  // null members: the socket
  ClientState state = kContacting;
  double state_time = 0;
  std::uint32_t slot = kNoSlot;
  std::uint32_t session_id = 0;
  std::uint32_t race_id = 0;
  RaceInfo race;
  std::string track;  // the installed track the server races on
  std::uint32_t entry = kNoSlot;
  std::uint32_t last_rider_slot = kNoSlot;
  std::uint32_t latest_server_tick = 0;
  std::uint32_t server_tick = 0;
  bool server_tick_seen = false;
  // Round trips to the server (ticks): this client's own from its echoed ticks, the other
  // riders' from their status words.
  std::array<int, kSlots> latency{};
  std::array<RiderInfo, kSlots> riders;
  std::array<bool, kSlots> remote{};
  std::array<std::uint16_t, kSlots> status{};
  std::array<std::int64_t, kSlots> newest_tick{};  // -1: none stored
  int last_reported_passes = 0;
  bool info_changed = false;
  RiderInfo own;  // the local rider's information (the shell keeps it current)
  ReliableChannel channel;
  std::array<int, kKnockoutEntries> knockout{};
  bool arcade_allowed = true;
  double off_course_bias = kDefaultOffCourseBias;
  double off_course_scale = kDefaultOffCourseScale;
  data::DataStream* upload = nullptr;
  std::string upload_closing;
  bool upload_ready = false;
  double next_chunk = 0;
  FakeLink fake;
  // Remote states used, and how old they were on arrival (the local tick less theirs).
  long states_received = 0;
  double state_delay_sum = 0;  // ticks
  int state_delay_max = 0;     // ticks
};

extern Client g_client;

// Whether a connection exists.
bool net_connected(const Client& client);
// Once per tick at game time `now_s`: connects when an address is set and there is no
// socket, handles every waiting datagram, then sends what the state calls for.
void net_service(Client& client, const ClientHooks& hooks, double now_s);
// Handles one received datagram (the receive loop's step; the fuzzer's entry).
void net_handle_datagram(Client& client, const ClientHooks& hooks, const void* bytes,
                         std::size_t size, double now_s);
// Queues a reliable message; "Not connected to server" and nothing queued when not connected.
void net_queue_reliable(Client& client, std::uint8_t payload_type, const void* payload,
                        std::size_t size);
// Starts uploading the data file `path` ("@outgoing/" and a checked name); false when it
// cannot be opened. A running upload is stopped first.
bool net_send_file(Client& client, const char* path);
// Stops a running upload; true when one was running.
bool net_stop_upload(Client& client);
// The front end's Disconnect: leave politely, or at once while still contacting.
void net_disconnect(Client& client);
// An offline race is starting: one leave datagram, "Disconnecting\n", reset at once.
void net_leave_now(Client& client);
// The restart request (state 11 only).
void net_request_restart(Client& client);
// Closes the socket and forgets the connection and its address.
void net_reset(Client& client);

// The ping line's figures: round trip and the local tick's offset from the server's, ms.
int net_ping_ms(const Client& client);
int net_offset_ms(const Client& client, int now_tick);
// The lobby's "Ping" of a slot (ms): this client's own, or another rider's as the server
// measured it; -1 when it is not known (no rider there, or no state with a round trip yet).
int net_rider_ping_ms(const Client& client, int slot);

// The front end's address history, newest first: `text` (cut to kAddressMax) goes on top; an
// address listed already moves up from its place, else the oldest is dropped.
void push_address_history(std::array<std::string, kHistoryMax>& history, const std::string& text);

}  // namespace net

// ---------------------------------------------------------------------------
// The race server (server.cpp): slots and sessions, the handshake's replies, the race on one
// installed track at a time with its timing decided here, state relaying, chat, uploads.

namespace net {

struct ServerConfig {
  int port = kDefaultPort;
  std::string bind;                 // the address to listen on; empty: every address
  std::string password;             // empty: none
  std::vector<std::string> tracks;  // the rotation; the first is raced first
  int laps = 2;
  double minutes = 0;      // race time before the extra laps; 0: a race by laps
  int max_riders = 16;     // clients beyond this are refused ("Server is full")
  double warmup_s = 10;    // from a race's set-up to the gate drop
  double timeout_s = 10;   // a client silent this long is dropped
  double results_s = 10;   // the results stand this long before the next race
  bool no_arcade = false;  // the "no_arcade" command to every client
  double off_course_bias = kDefaultOffCourseBias;
  double off_course_scale = kDefaultOffCourseScale;
  std::string knockout;             // the "knockout" command's numbers; empty: not sent
  bool allow_restart = true;        // riders may ask for a restart
  std::string uploads = "uploads";  // the folder uploads are written to
  long upload_max = 1 << 20;        // bytes one upload may hold
};

// Reads "key=value" lines (port, bind, password, track, laps, minutes, max_riders, warmup,
// timeout, no_arcade, off_course_bias, off_course_scale, knockout, uploads, upload_max);
// "#" starts a comment. `error` names the first bad line.
bool read_server_config(const std::string& text, ServerConfig* config, std::string* error);
// One option by key (the command line's "--key value" and the file's lines).
bool set_server_option(ServerConfig* config, const std::string& key, const std::string& value);

// Where the server meets the world; null members do nothing.
struct ServerHooks {
  void* context = nullptr;
  // Loads an installed track for racing; false when there is none of that name. Fills its
  // digest; the timing uses race::g_track.
  bool (*load_track)(void* context, const std::string& track, race::TrackDigest* digest) = nullptr;
  // Sends a datagram; null: the server's socket.
  int (*send)(void* context, const Address& to, const void* bytes, int length) = nullptr;
  // A log line (join, leave, race start, result, upload).
  void (*log)(void* context, const char* line) = nullptr;
};

enum ServerClientState {
  kFree = 0,
  kGreeted,    // hello answered; waiting for the client information
  kJoined,     // information and password accepted; race information sent
  kSettingUp,  // track acknowledged; rider information and race start being sent
  kInRace,     // ready: ticks and states flow
};

struct ServerClient {
  ServerClientState state = kFree;
  Address address;
  std::uint32_t session_id = 0;
  RiderInfo info;
  std::string info_text;
  bool rides = false;         // entered in the current race (else watching)
  std::uint32_t race_id = 0;  // the race this client has set up
  double last_heard = 0;
  std::uint32_t client_tick = 0;  // the newest client tick seen, echoed back
  int round_trip = -1;            // ticks from a server tick sent to its echo; -1: not measured yet
  bool has_state = false;
  StateEntry latest;  // the newest state received, relayed to the others
  ReliableChannel channel;
  std::array<std::uint32_t, kSlots> relayed{};  // per sender: the last state tick sent here
  // The upload being received.
  bool uploading = false;
  std::string upload_bytes;
};

struct Server {
  ServerConfig config;
  ServerHooks hooks;
  int socket = -1;
  std::array<ServerClient, kSlots> clients;
  std::mt19937 random{1};
  // The race.
  int rotation = 0;  // index into the tracks
  RaceInfo race;
  bool race_loaded = false;
  double race_epoch = 0;  // server time of tick 0
  std::uint32_t tick = 0;
  race::Timing timing;
  bool results_sent = false;
  double next_race_at = 0;  // 0: none planned
  int races = 0;            // races started
  // A rider entered while others were racing: the race is set up again for everybody (at
  // most once a second, before the gate drops).
  bool roster_changed = false;
  double roster_restart_at = 0;
  // Figures for the load tool.
  long datagrams_in = 0, datagrams_out = 0, states_relayed = 0;
};

// Opens the socket on the configured port (127.0.0.1 and every other address) and sets up the
// first race; false (with `error`) when it cannot.
bool server_start(Server& server, double now_s, std::string* error);
// Handles one datagram from `from` at server time `now_s` (the fuzzer's entry).
void server_handle(Server& server, const Address& from, const void* bytes, std::size_t size,
                   double now_s);
// Reads every waiting datagram, then advances the clock: ticks, relays, repeats, time-outs,
// results and the next race.
void server_service(Server& server, double now_s);
void server_stop(Server& server);
// Clients connected, and riders in the current race.
int server_client_count(const Server& server);

}  // namespace net
