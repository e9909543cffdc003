/*
 * Keeps the expected log of building the converter maps as one literal and turns such text into
 * records that can be compared with those read from a real log. The version numbers in the
 * "construct" lines form four chains, 1 to 9, 10 to 15, 16 to 22 and 23 to 26; inside a chain a
 * converter starts at the number where the one before it ended, and one step goes from 5 straight
 * to 7. The order of the lines is part of the expectation, so a new rule or step belongs at the
 * place where it is logged.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"

namespace orvane::test {

// What building the maps writes, in order: each step's info line, its rules'
// lines and its converter's line; the 2.16->2.17 converter before its rules;
// family 4 with one info line for its three steps.
inline constexpr const char* kConverterMapsBuildLog = R"(Creating rule set for 2.08->2.10
ConvertRuleResize offset 2616, size 30, defaultValue 0
ConvertRuleSetDefaultValue offset 2625, uint32_t 0 
SettingsFileConverter construct from 1 to 2
Creating rule set for 2.10->2.12
ConvertRuleResize offset 2646, size 3, defaultValue 0
ConvertRuleSetDefaultValue offset 2508, uint16_t 0 
ConvertRuleSetDefaultValue offset 2510, uint8_t 0 
SettingsFileConverter construct from 2 to 3
Creating rule set for 2.12->2.13
ConvertRuleSetDefaultValue offset 2508, uint16_t 0 
ConvertRuleSetDefaultValue offset 2510, uint16_t 0 
ConvertRuleSetDefaultValue offset 2512, float 10 
ConvertRuleSetDefaultValue offset 2516, float 20 
ConvertRuleSetDefaultValue offset 2520, float 10 
ConvertRuleSetDefaultValue offset 2524, float 5 
SettingsFileConverter construct from 3 to 4
Creating rule set for 2.13->2.14
SettingsFileConverter construct from 4 to 5
Creating rule set for 2.14->2.15
ConvertRuleResize offset 2622, size 16, defaultValue 0
ConvertRuleSetDefaultValue offset 2632, uint8_t 0 
ConvertRuleSetDefaultValue offset 2633, uint8_t 0 
ConvertRuleSetDefaultValue offset 2634, uint8_t 0 
ConvertRuleSetDefaultValue offset 2635, uint8_t 0 
ConvertRuleSetDefaultValue offset 2636, uint16_t 0 
ConvertRuleMove offsetSrc 369, offsetDst 2637, size 10
SettingsFileConverter construct from 5 to 7
Creating rule set for 2.15->2.16
SettingsFileConverter construct from 7 to 8
Creating rule set for 2.16->2.17
SettingsFileConverter construct from 8 to 9
ConvertRuleResize offset 445, size 4, defaultValue 0
ConvertRuleSetDefaultValue offset 454, float -3.3 
ConvertRuleResize offset 2642, size 61, defaultValue 0
ConvertRuleSetDefaultValue offset 2651, uint32_t 30 
ConvertRuleSetDefaultValue offset 2655, uint32_t 20000 
ConvertRuleSetDefaultValue offset 2659, uint32_t 1000 
ConvertRuleSetDefaultValue offset 2663, uint32_t 30 
ConvertRuleSetDefaultValue offset 2667, uint32_t 20000 
ConvertRuleSetDefaultValue offset 2671, uint32_t 1000 
ConvertRuleSetDefaultValue offset 2675, uint32_t 30 
ConvertRuleSetDefaultValue offset 2679, uint32_t 20000 
ConvertRuleSetDefaultValue offset 2683, uint32_t 1000 
ConvertRuleSetDefaultValue offset 2687, uint32_t 30 
ConvertRuleSetDefaultValue offset 2691, uint32_t 20000 
ConvertRuleSetDefaultValue offset 2695, uint32_t 1000 
ConvertRuleSetDefaultValue offset 2699, uint32_t 30 
ConvertRuleSetDefaultValue offset 2703, uint32_t 20000 
ConvertRuleSetDefaultValue offset 2707, uint32_t 1000 
ConvertRuleSetDefaultValue offset 2711, uint8_t 0 
Creating rule set for N1.03->N1.04
SettingsFileConverter construct from 10 to 11
Creating rule set for N1.04->N1.05
SettingsFileConverter construct from 11 to 12
Creating rule set for N1.05->N1.06
SettingsFileConverter construct from 12 to 13
Creating rule set for N1.06->N1.07
SettingsFileConverter construct from 13 to 14
Creating rule set for N1.07->N1.08
ConvertRuleResize offset 389, size 15, defaultValue 0
ConvertRuleSetDefaultValue offset 390, uint8_t 0 
ConvertRuleSetDefaultValue offset 391, uint8_t 0 
ConvertRuleSetDefaultValue offset 392, uint8_t 0 
ConvertRuleSetDefaultValue offset 393, char* , size 10 
ConvertRuleSetDefaultValue offset 404, uint16_t 0 
SettingsFileConverter construct from 14 to 15
Creating rule set for 2.53->2.54
SettingsFileConverter construct from 16 to 17
Creating rule set for 2.54->2.55
SettingsFileConverter construct from 17 to 18
Creating rule set for 2.55->2.56
SettingsFileConverter construct from 18 to 19
Creating rule set for 2.56->2.57
SettingsFileConverter construct from 19 to 20
Creating rule set for2.57->2.58
SettingsFileConverter construct from 20 to 21
Creating rule set for2.58->2.59
SettingsFileConverter construct from 21 to 22
Creating rule set for 3.25->3.26
SettingsFileConverter construct from 23 to 24
SettingsFileConverter construct from 24 to 25
SettingsFileConverter construct from 25 to 26
)";

// One info record per line of `text`.
inline std::vector<LogRecord> infoLines(const std::string& text) {
    // The records get the level "info" whatever the text says, so lines expected at another level
    // have to be added by the caller. An empty text gives an empty list, and the order of the
    // lines is the order of the records.
    std::vector<LogRecord> records;
    std::istringstream lines(text);
    // The newline that closes the literal makes no extra record, because getline fails once
    // nothing follows it: "a\nb\n" gives two records. An empty line in the middle does count, so
    // "a\n\nb" gives three, the second with an empty text.
    for (std::string line; std::getline(lines, line);) {
        // getline removes just the newline, so the blanks at the end of a line stay in the record.
        // LogRecord compares texts exactly: "ConvertRuleSetDefaultValue offset 2625, uint32_t 0 "
        // with its last blank differs from the same text without it, and an editor that trims line
        // ends in the literal would break the comparison.
        records.push_back(info(line));
    }
    return records;
}

}  // namespace orvane::test
