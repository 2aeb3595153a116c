/*
 * Prints the server's fixed debug lines to standard output. Each helper builds a run of one
 * repeated character with std::string(count, ch), and Banner puts "func:" and the name between two
 * such runs.
 */
#include "servertrace.h"

#include <cstdio>
#include <string>

namespace servertrace {

void Banner(const char* func, int before, int after, bool emptyLine)
{
    printf("%s%s%s%s%s\n", emptyLine ? "\n" : "", std::string(before, '*').c_str(), "func:", func,
           std::string(after, '*').c_str());
}

void Closing(int count)
{
    printf("%s\n", std::string(count, '*').c_str());
}

void OpenMark(int count)
{
    printf("\n%s\n", std::string(count, '<').c_str());
}

void CloseMark()
{
    printf("\n%s\n", std::string(44, '>').c_str());
}

void DashLine()
{
    printf("\n%s\n", std::string(24, '-').c_str());
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace servertrace
