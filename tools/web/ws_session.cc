/*
 * Serves one browser over a WebSocket: its messages become calls on the hub, and the hub's news
 * goes back as JSON text or binary screens. Run accepts and joins the hub, Read loops over Handle,
 * and Pump sends one message at a time. What is owed is kept as notes, a flag for the node list
 * and a set of door ids, so repeated changes merge while a write is out. Each pending handler
 * holds a shared pointer to the session, so it must be owned by a shared_ptr before Run.
 */
#include "tools/web/ws_session.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "tools/web/browser_input.h"

namespace web {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr size_t kMaxNotes = 32;  // a browser that lets more pile up is dropped

}  // namespace

WsSession::WsSession(beast::tcp_stream&& stream, WebHub* hub, std::string token, std::string address,
                     std::function<bool()> still_signed_in)
    : ws_(std::move(stream)),
      hub_(hub),
      token_(std::move(token)),
      address_(std::move(address)),
      still_signed_in_(std::move(still_signed_in)) {}

// The hub keeps a plain pointer to this object, so it must be taken out before the memory goes.
// After Gone joined_ is false and nothing is left to do.
WsSession::~WsSession() {
  if (joined_) hub_->Leave(this);
}

void WsSession::Run(beast::http::request<beast::http::string_body> request) {
  // The WebSocket layer has its own timeouts, set next; the stream's timer must be off or the two
  // would interfere.
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(kMaxBrowserMessage);
  ws_.auto_fragment(false);
  auto self = shared_from_this();
  ws_.async_accept(request, [self](beast::error_code ec) {
    if (ec) return;
    self->hub_->Join(self.get());
    self->joined_ = true;
    self->nodes_due_ = true;
    for (uint32_t id : self->hub_->ShownIds()) self->frames_due_.insert(id);  // the overview's screens
    self->Pump();
    self->Read();
  });
}

void WsSession::Read() {
  auto self = shared_from_this();
  ws_.async_read(in_, [self](beast::error_code ec, size_t) {
    if (ec) {
      self->Gone();  // closed, too long a message, or gone
      return;
    }
    if (!self->ws_.got_text()) {
      self->Close();
      return;
    }
    std::string text = beast::buffers_to_string(self->in_.data());
    self->in_.consume(self->in_.size());
    self->Handle(text);
    // Handle may have closed the session, and then no new read is started.
    if (!self->gone_) self->Read();
  });
}

void WsSession::Handle(const std::string& text) {
  // Asked at each message, so a browser signed out elsewhere cannot go on typing over an open
  // socket.
  if (still_signed_in_ && !still_signed_in_()) {
    Close();  // the session is over: the page goes back to the sign-in
    return;
  }
  BrowserMessage m;
  std::string why;
  if (!ParseBrowserMessage(text, &m, &why)) {
    Close();  // not the page's own: that browser goes, the doors notice nothing
    return;
  }
  switch (m.kind) {
    case BrowserMessage::Kind::kView: {
      if (m.id != 0 && hub_->Door(m.id) == nullptr) {
        Note(nlohmann::json{{"t", "notice"}, {"text", "That node is not there."}}.dump());
        m.id = 0;
      }
      // Moving to another node or back to the overview gives up the seat; asking for the same node
      // again keeps it.
      if (watching_ != m.id) hub_->Stand(this);
      watching_ = m.id;
      // Screens still owed for the former view are dropped, so they do not delay the new one.
      frames_due_.clear();
      if (m.id == 0) {
        nodes_due_ = true;
        for (uint32_t id : hub_->ShownIds()) frames_due_.insert(id);  // every screen once, then as they change
      } else {
        frames_due_.insert(m.id);
      }
      break;
    }
    case BrowserMessage::Kind::kSit: {
      // With no node open the hub is not asked, and the reason is filled in on the next line.
      const bool sits = watching_ != 0 && hub_->Sit(this, watching_, &why);
      if (watching_ == 0) why = "Open a node first.";
      Note(nlohmann::json{{"t", "seat"}, {"id", watching_}, {"sits", sits}, {"text", sits ? "" : why}}.dump());
      break;
    }
    case BrowserMessage::Kind::kStand:
      hub_->Stand(this);
      Note(nlohmann::json{{"t", "seat"}, {"id", watching_}, {"sits", false}, {"text", ""}}.dump());
      break;
    case BrowserMessage::Kind::kKey:
      if (m.keys.empty()) {
        Note(nlohmann::json{{"t", "notice"}, {"text", "The PC keyboard has no such key."}}.dump());
      } else if (!hub_->Type(this, watching_, m.keys, &why)) {
        Note(nlohmann::json{{"t", "notice"}, {"text", why}}.dump());
      }
      break;
  }
  Pump();
}

void WsSession::NodesChanged() {
  nodes_due_ = true;
  Pump();
}

void WsSession::FrameChanged(uint32_t id) {
  // In the overview, where watching_ is 0, every door's screen counts; with a node open, only that
  // one.
  if (watching_ != 0 && id != watching_) return;
  frames_due_.insert(id);
  Pump();
}

void WsSession::Note(const std::string& json) {
  // Notes cannot be merged like screens, so the queue is bounded: with 32 waiting, the next one
  // ends the session.
  if (notes_.size() >= kMaxNotes) {
    Close();
    return;
  }
  notes_.push_back(json);
}

// The next message, when the last one is out: the newest state at this moment.
void WsSession::Pump() {
  // The stream allows one write at a time. A call made meanwhile only leaves its mark in the
  // queue, flag or set, and `done` pumps again.
  if (writing_ || gone_ || !joined_) return;
  auto self = shared_from_this();
  auto done = [self](beast::error_code ec, size_t) {
    self->writing_ = false;
    if (ec) {
      self->Gone();
      return;
    }
    self->Pump();
  };
  // Notes go first, then the node list, then screens, so an answer to the user does not wait
  // behind pictures.
  if (!notes_.empty() || nodes_due_) {
    if (!notes_.empty()) {
      // Moved to a member, since the buffer must live until the write is done.
      out_text_ = std::move(notes_.front());
      notes_.pop_front();
    } else {
      out_text_ = hub_->NodesJson(this);
      nodes_due_ = false;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(boost::asio::buffer(out_text_), done);
    return;
  }
  while (!frames_due_.empty()) {
    const uint32_t id = *frames_due_.begin();
    frames_due_.erase(frames_due_.begin());
    const DoorBridge* d = hub_->Door(id);
    // The door may have ended, or sent no screen yet, since its id was put in the set.
    if (d == nullptr || d->frame().empty()) continue;
    const std::vector<uint8_t>& f = d->frame();
    const size_t cells = static_cast<size_t>(d->rows()) * pc::kScreenColumns * 2;
    // The message is the id in 4 bytes, low byte first (258 goes as 2, 1, 0, 0), then the seat
    // header and two bytes per cell. It is copied, as the bridge may take a newer frame during the
    // write; the frame must hold at least that many bytes.
    out_frame_.resize(4 + pc::kSeatHeaderSize + cells);
    for (int i = 0; i < 4; ++i) out_frame_[static_cast<size_t>(i)] = static_cast<uint8_t>(id >> (8 * i));
    std::memcpy(out_frame_.data() + 4, f.data(), pc::kSeatHeaderSize + cells);
    writing_ = true;
    ws_.binary(true);
    ws_.async_write(boost::asio::buffer(out_frame_), done);
    return;
  }
}

void WsSession::Gone() {
  if (gone_) return;
  // Set before Leave, so that anything the hub calls back meets a session that no longer sends.
  gone_ = true;
  if (joined_) {
    hub_->Leave(this);
    joined_ = false;
  }
}

void WsSession::Close() {
  if (gone_) return;
  // Leaves the hub first, so the seat is free at once. The socket is then shut without a closing
  // handshake; a read still pending ends with an error, and its call to Gone returns at once.
  Gone();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).close();
}

}  // namespace web
