// Numbered errors and warnings and the other console texts, each in Japanese
// (Shift_JIS bytes) and English; the language is chosen when a text is printed.
#pragma once

namespace velmoc {

enum ErrorNo {
    NO_ERROR = -1, // none: what a step that found nothing wrong returns
    ERR_COMMAND_NOT_DEFINED = 0,
    ERR_LOOP_DEPTH_NOT_ZERO = 1,
    ERR_DEFINITION_WRONG = 2,
    ERR_PSG_TONE_WRONG = 3,
    ERR_ENVELOPE_WRONG = 4,
    ERR_PITCH_ENVELOPE_WRONG = 5,
    ERR_NOTE_ENVELOPE_WRONG = 6,
    ERR_LFO_WRONG = 7,
    ERR_DPCM_WRONG = 8,
    ERR_DPCM_LACKING = 9,
    ERR_FM_TONE_WRONG = 10,
    ERR_FM_TONE_ABNORMAL = 11,
    ERR_N106_TONE_WRONG = 12,
    ERR_N106_TONE_ABNORMAL = 13,
    ERR_REPEAT_COUNT = 14,
    ERR_TONE_NUMBER = 15,
    ERR_ENVELOPE_NUMBER = 16,
    ERR_ENVELOPE_VALUE = 17,
    ERR_PITCH_ENVELOPE_NUMBER = 18,
    ERR_NOTE_ENVELOPE_NUMBER = 19,
    ERR_LFO_NUMBER = 20,
    ERR_PITCH_VALUE = 21,
    ERR_VOLUME_VALUE = 22,
    ERR_TEMPO_VALUE = 23,
    ERR_QUANTIZE_VALUE = 24,
    ERR_SHUFFLE_QUANTIZE_VALUE = 25,
    ERR_SWEEP_VALUE = 26,
    ERR_DETUNE_VALUE = 27,
    ERR_RELATIVE_VOLUME_NO_VOLUME = 28,
    ERR_RELATIVE_VOLUME_OVER = 29,
    ERR_RELATIVE_VOLUME_UNDER = 30,
    ERR_CONTINUATION_NOTE_ENDED = 31,
    ERR_DPCM_FILE_NOT_FOUND = 32,
    ERR_DPCM_FILE_SIZE_OVER = 33,
    ERR_DPCM_TOTAL_SIZE_OVER = 34,
    ERR_INVALID_TRACK_HEADER = 35,
    ERR_HARDWARE_EFFECT_WRONG = 36,
    ERR_EFFECT_WAVE_WRONG = 37,
    ERR_HARDWARE_EFFECT_NUMBER = 38,
    ERR_TRANSPOSE_VALUE = 39,
    ERR_TUPLET_EMPTY = 40,
    ERR_BANK_OUT_OF_RANGE = 41,
    ERR_NEGATIVE_FRAME_LENGTH = 42,
    ERR_NOTE_LENGTH_VALUE = 43,
    ERR_PARAMETER_LACKING = 44,
    ERR_SELF_DELAY_VALUE = 45,
    ERR_DPCM_BANK_CONFLICT = 46,
    ERR_WAVE_TABLE_WRONG = 47,
    ERR_WAVE_TABLE_ABNORMAL = 48,
    ERR_XPCM_WRONG = 49,
    ERR_XPCM_LACKING = 50,
    ERR_XPCM_FILE_NOT_FOUND = 51,
    ERR_XPCM_FILE_SIZE_OVER = 52,
    ERR_XPCM_TOTAL_SIZE_OVER = 53,
    ERR_FM_LFO_WRONG = 54,
    ERR_LOOP_POINT_TWICE = 55,
    ERR_DRIVER_REPEAT_NESTED = 56,
    ERR_BANK_JUMP_TWICE = 57,
    ERR_TRACK_DATA_TOO_LONG = 58,
    ERR_BANK_JUMP_IN_REPEAT = 59,
    ERROR_COUNT = 60
};

enum WarningNo {
    WARN_TOO_MANY_INCLUDES = 0,
    WARN_UNUSE_COMMAND = 1,
    WARN_FRAME_LENGTH_ZERO = 2,
    WARN_REPEAT2_FRAME_ERROR = 3,
    WARN_BANK_CHANGE_IGNORES = 4,
    WARN_DEFINITION_NUMBER_USED = 5,
    WARN_DPCM_SIZE_MOD16 = 6,
    WARNING_COUNT = 7
};

// Unnumbered texts printed directly by the program.
enum TextNo {
    TEXT_NOTHING_SWITCH = 0,
    TEXT_TOO_MANY_PARAMETERS = 1,
    TEXT_COMPLETED = 2,
    TEXT_COMPILATION_FAILED = 3,
    TEXT_FILE_NAME_TOO_LONG = 4,
    TEXT_CANT_OPEN_FILE = 5,
    TEXT_OUT_OF_MEMORY = 6,
    TEXT_UNGETC_FAILED = 7,
    TEXT_ILLEGAL_NUL = 8,
    TEXT_READ_EXCEEDING = 9,
    TEXT_EOF_IN_COMMENT = 10,
    TEXT_DONT_CREATE_FILE = 11,
    TEXT_IGNORED_SETBANK = 12,
    TEXT_USAGE = 13,
    TEXT_CANT_WRITE_FILE = 14,
    TEXT_OUTPUT_IS_INPUT = 15,
    TEXT_OUTPUTS_SAME_NAME = 16,
    TEXT_WRONG_SWITCH = 17,     // the legacy program's unrecognised switch
    TEXT_COMPLETED_LEGACY = 18, // the legacy program's closing text
    TEXT_NO_FILE_OR_EMPTY = 19, // the legacy reader
    TEXT_CANT_OPEN = 20,        // the legacy reader
    TEXT_NAME_NOT_FOR_OUTPUT = 21,
    TEXT_COUNT = 22
};

// The language of the messages: "-m0" asks for Japanese (Shift_JIS).
enum class Language { JAPANESE, ENGLISH };

// One message in both languages.
struct MessagePair {
    const char* japanese;
    const char* english;
};

extern const MessagePair ERROR_MESSAGES[ERROR_COUNT];
// An error whose text one program words otherwise.
struct ErrorText {
    ErrorNo no;
    MessagePair text;
};
// The legacy program's own wordings; the list ends with NO_ERROR.
extern const ErrorText legacy_error_texts[];
extern const MessagePair WARNING_MESSAGES[WARNING_COUNT];
extern const MessagePair CONSOLE_TEXTS[TEXT_COUNT];

} // namespace velmoc
