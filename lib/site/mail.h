// Notification mail through the system mail program, which reads the
// recipients from the headers ("PROGRAM -t"; the program is an
// installation setting).
#pragma once

// Sends body with the given headers; empty texts leave their header out.
// head_text and tail_text, when given, stand before and after the body.
// Returns 0 when sent, 1 when the body is empty (nothing is started), -1
// when the mail program cannot be started. Line ends in the header values
// are dropped, so no value can add a header or a recipient.
int SendMail(const char* from_address, const char* from_name, const char* to, const char* bcc,
             const char* subject, const char* body, const char* head_text, const char* tail_text);
