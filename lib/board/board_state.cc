// The request state of a board process: which board answers, the post
// header, the open table and order, the request parameters and positions.
#include "board.h"

BoardKind board_kind = kVadiBoard;
PostHeader hd;
BoardOption Opt;
DATA4* db = nullptr;
TAG4* tag = nullptr;
int cmd = 0;
int move = 0;
int CurNo = 0;
int depth = 0;
long MaxRec = 0;
int pNo = 0;
int search_mode = 0;
char mail_to[41] = "";
char rmessage[256] = "";
