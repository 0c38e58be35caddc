/*
 * Runs the decoder process and returns its result as exit status.
 */
#include "decoder_process.h"

int main()
{
    return engine::RunDecoderProcess();
}
