// One browser's WebSocket to the web seat, after the upgrade was allowed (origin
// and session checked by the HTTP side). It reads the browser's messages
// (browser_input.h) and sends, whenever the browser took the last message:
// notices first, then the list of nodes, then the newest screen of each node it
// watches that changed. Nothing is queued per screen: a browser that reads slowly
// sees fewer screens, never older ones, and costs the doors nothing.
//
// Server to browser: text {"t":"nodes",...} (web_hub.h), {"t":"seat","id":N,
// "sits":B,"text":T}, {"t":"notice","text":T}; binary: the node's id (u32,
// little-endian), then the door's frame header and its rows of cells as on the
// console socket (seat_protocol.h), cut to the screen's rows.
#pragma once

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "tools/web/web_hub.h"

namespace web {

class WsSession : public Viewer, public std::enable_shared_from_this<WsSession> {
 public:
  // `still_signed_in` is asked at each message of the browser (a use of the
  // session); when it says no, the connection ends.
  WsSession(boost::beast::tcp_stream&& stream, WebHub* hub, std::string session_token, std::string address,
            std::function<bool()> still_signed_in);
  ~WsSession() override;

  // Completes the upgrade that `request` asked for, then serves the browser.
  void Run(boost::beast::http::request<boost::beast::http::string_body> request);

  void NodesChanged() override;
  void FrameChanged(uint32_t id) override;
  const std::string& session_token() const { return token_; }
  std::string address() const override { return address_; }
  bool closed() const { return gone_; }
  // Closes the connection (the session ended, the server stops).
  void Close();

 private:
  void Read();
  void Handle(const std::string& text);
  void Note(const std::string& json);
  void Pump();
  void Gone();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  WebHub* hub_;
  std::string token_;
  std::string address_;
  std::function<bool()> still_signed_in_;
  boost::beast::flat_buffer in_;
  uint32_t watching_ = 0;  // 0: the overview
  bool joined_ = false, writing_ = false, gone_ = false;
  std::deque<std::string> notes_;
  bool nodes_due_ = false;
  std::set<uint32_t> frames_due_;
  std::string out_text_;
  std::vector<uint8_t> out_frame_;
};

}  // namespace web
