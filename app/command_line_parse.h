// command_line_parse.h - how every trefoil program reads its command line.
//
//   CLI::App app{"what it does", "trefoil"};
//   app.add_flag("--stats", stats, "...");
//   int status = ParseCommandLine(app, argc, argv, stdout, stderr);
//   if (status >= 0) return status;   // --help, --version or a usage error
//
// CLI11 parses; this adds the house rules. --help and --version print to out
// and give status 0. Anything the parser rejects gives one line on err,
// "<program>: <what is wrong> (see --help)", and status 2, before the program
// has done anything else. Help or a version that cannot be written gives one
// line and status 1. -1 means: go on and run.
#pragma once

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/version.h"

// --help in plain words: "Usage: NAME [OPTION]...", what the program does, then
// each option with the name of its value ("--fps N"), never the parser's own
// notes ("INT:INT in [1 - 240]", "Excludes: --window"), and the footer.
class PlainHelp : public CLI::Formatter {
  public:
    PlainHelp() { column_width(20); }
    std::string make_help(const CLI::App* app, std::string,
                          CLI::AppFormatMode mode) const override {
        std::string footer = app->get_footer();
        return "Usage: " + app->get_name() + " [OPTION]...\n" + app->get_description() +
               make_groups(app, mode) + (footer.empty() ? "" : "\n" + footer + "\n");
    }
    std::string make_option_name(const CLI::Option* option, bool) const override {
        return JoinNames(option->get_name(false, true));  // "-h, --help"
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->get_option_text().empty()) {
            return " " + option->get_option_text();
        }
        return option->get_type_size() == 0 ? "" : " " + option->get_type_name();
    }

  private:
    static std::string JoinNames(const std::string& names) {
        std::string joined;
        for (char c : names) {
            joined += c;
            if (c == ',') {
                joined += ' ';
            }
        }
        return joined;
    }
};

inline void AddVersionFlag(CLI::App& app) {
    app.set_version_flag("--version", app.get_name() + " " + TREFOIL_VERSION,
                         "print the version and exit");
}

// text as one line: control characters (a newline in an argument, say) as
// \n, \t or \xNN, so that a message that quotes what it was given stays one
// line and cannot move the cursor.
inline std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            const char digits[] = "0123456789abcdef";
            line += "\\x";
            line += digits[byte >> 4];
            line += digits[byte & 15];
        } else {
            line += c;
        }
    }
    return line;
}

// What the parser refused, in a few plain words: "unknown option '--x'",
// "unexpected argument 'x'", or CLI11's own message without its capital and
// full stop.
inline std::string RefusalMessage(const CLI::App& app, const CLI::ParseError& refused) {
    if (dynamic_cast<const CLI::ExtrasError*>(&refused) != nullptr && !app.remaining().empty()) {
        // After "--" every word is an argument, whatever it looks like.
        std::vector<std::string> words = app.remaining();
        bool afterDashes = words.front() == "--" && words.size() > 1;
        std::string word = afterDashes ? words[1] : words.front();
        if (!afterDashes && word.size() > 1 && word[0] == '-') {
            return "unknown option '" + word.substr(0, word.find('=')) + "'";
        }
        return "unexpected argument '" + word + "'";
    }
    std::string what = refused.what();
    // CLI11's "--fps: At Most 1 required but received 2".
    size_t most = what.find(": At Most 1 required but received ");
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&refused) != nullptr &&
        most != std::string::npos) {
        return what.substr(0, most) + " is given more than once";
    }
    while (!what.empty() && (what.back() == '\n' || what.back() == '.')) {
        what.pop_back();
    }
    if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') {
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
    }
    return what;
}

// 0 once what --help or --version printed is out; 1, with one line on err, if
// it could not be written (a full disk, a closed pipe), as GNU tools do.
inline int Printed(const CLI::App& app, std::FILE* out, std::FILE* err, const char* what) {
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "%s: cannot write %s: %s\n", app.get_name().c_str(), what,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

inline int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, std::FILE* out,
                            std::FILE* err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), out);
        return Printed(app, out, err, "the help");
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), out);
        return Printed(app, out, err, "the help");
    } catch (const CLI::CallForVersion& version) {
        std::fprintf(out, "%s\n", version.what());
        return Printed(app, out, err, "the version");
    } catch (const CLI::ParseError& refused) {
        std::fprintf(err, "%s: %s (see --help)\n", app.get_name().c_str(),
                     OneLine(RefusalMessage(app, refused)).c_str());
        return 2;
    }
    return -1;
}
