// Delivery of messages to the participants of a room. A web participant
// reads his named pipe through his view frame; a terminal participant gets
// the plain form on his device. A message that cannot be delivered (no pipe,
// no reader, device not writable) is dropped for that participant alone.
#pragma once

#include <string>

#include "chat_files.h"
#include "chat_message.h"

// The scroll script that follows every HTML fragment in a pipe.
inline constexpr char kScrollScript[] =
    "<br><script language=javascript>scroll(0,1000000)</script>\n";

// Writes the fragment into the pipe in one write, then the scroll script.
// 0 when written, -1 when dropped.
int talk_web(const std::string& pipe, const std::string& html);
// Writes the plain text on the terminal device: 0 when written, -1 when dropped.
int talk_serial(const std::string& device, const std::string& text);
// Writes the end marker into a participant's pipe so that his view finishes.
void send_end_marker(const std::string& pipe);

// Delivers to one participant: the plain form on a terminal, else the HTML
// form into the pipe named by his user id.
void talk_to(const std::string& dir, int roomno, const UserRecord& user,
             const ChatMessage& message);
// Delivers to every readable user record of the room.
void print_all(const std::string& dir, int roomno, const ChatMessage& message);
