#pragma once
// The settings library's log lines go to the logger "playout.settings", which the program's daily log
// receives with every other library's warnings.
#include <QString>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <string>

namespace playout::knobwerk {

inline log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.settings"));
}

inline std::string Utf8(const QString& text)
{
    return text.toStdString();
}

}  // namespace playout::knobwerk
