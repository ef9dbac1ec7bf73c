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

enum class EnterResult { kEntered, kAlreadyIn, kNoUserFile, kNoPipe };
// Makes the room directories (existing ones stay), creates the user file
// exclusively with the record, and makes the participant's pipe when it is
// missing. A participant whose pipe cannot be made leaves no user file.
EnterResult enter_room_files(const std::string& dir, int roomno, const UserRecord& user);

// Removes a participant's user file and pipe, whatever is left of them.
void remove_participant(const std::string& dir, int roomno, const std::string& userid);
