// Names taken from a request that become part of a file path (menu names,
// group names) must name a plain file inside their directory.
#pragma once

// True when name is not empty, does not begin with "." and holds no "/" or
// "\": such a name cannot leave the directory it is joined to.
bool IsPlainName(const char* name);
