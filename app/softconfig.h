#pragma once

// Kept for the program's structure; it holds no settings of its own.
class CSoftConfig
{
public:
    CSoftConfig();
};
