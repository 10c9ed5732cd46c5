#pragma once
// Levels of the diagnostic log: log4cplus's own level numbers, so a level passes through unchanged.
enum enumLogLevel : int {
    LogLevelNotSet = -1,
    LogLevelTrace = 0,
    LogLevelDebug = 10000,
    LogLevelInfo = 20000,
    LogLevelWarn = 30000,
    LogLevelError = 40000,
    LogLevelFatal = 50000,
    LogLevelOff = 60000,
};
