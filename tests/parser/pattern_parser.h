#pragma once
// The reply analysis as first written, with regular expressions only: every recogniser a pattern run on
// the text, nothing spared. Kept as the reference that the hand-written scanner must equal, result for
// result.
#include "parser/menu_parser.h"

namespace parlune::parser::patterns {

ParsedScreen parse_ussd(const QString& text);
Choice make_choice(const QString& key, const QString& label, const QString& group = QString());
void extract_info(Choice& choice);
QString strip_info(const Choice& choice);
LineAnalysis parse_lines(const QStringList& lines);

}  // namespace parlune::parser::patterns
