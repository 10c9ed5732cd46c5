/*
 * Hands the command line to RunAirvane and returns its exit code.
 */
#include "Airvane/AirvaneMain.h"

int main(int argc, char** argv)
{
    return airvane::RunAirvane(argc, argv);
}
