// The debug lines shared by the file server's operations.
#pragma once

namespace servertrace {

// "\n" + 39 '*' + "func:NAME" + 30 '*' + "\n" by default.
void Banner(const char* func, int before = 39, int after = 30, bool emptyLine = true);
void Closing(int count = 64);
// An empty line, then a line of count '<'.
void OpenMark(int count);
// An empty line, then a line of 44 '>'.
void CloseMark();
// An empty line, then a line of 24 '-'.
void DashLine();
const char* BoolText(bool value);

} // namespace servertrace
