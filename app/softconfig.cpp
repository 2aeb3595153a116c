/*
 * Gives the settings-free class its empty constructor.
 */
#include "softconfig.h"

CSoftConfig::CSoftConfig() {}
