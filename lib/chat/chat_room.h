// Making rooms and admitting participants. No lock is taken: exclusive file
// creation settles every race, so two rooms made at once get different
// numbers and a user id holds at most one user file per room.
#pragma once

#include <ctime>
#include <string>

#include "chat_files.h"

// Creates the first free room header "D/chatN" (N from 1 to maxroom) and
// writes the header into it: the room number, 0 when every room is taken,
// or -1 when the header cannot be written.
int create_room(const std::string& dir, const RoomHeader& header);

// The participants of a room: its readable user records.
int count_participants(const std::string& dir, int roomno);

enum class EnterResult { kEntered, kFull, kAlreadyIn, kNoUserFile, kNoPipe, kNoKey };
// Makes the room directories (existing ones stay), creates the user file
// exclusively with the record, makes the participant's pipe when it is
// missing and keeps the digest of his secret (when one is given). A room
// that already holds `capacity` participants is refused, also when another
// join got in at the same moment. A participant who cannot be given all of
// his files leaves no user file.
EnterResult enter_room_files(const std::string& dir, int roomno, const UserRecord& user,
                             const std::string& secret = "", int capacity = kRoomCapacity);

// Removes a participant's user file, pipe and key, whatever is left of them.
void remove_participant(const std::string& dir, int roomno, const std::string& userid);
