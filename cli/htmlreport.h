#pragma once
// The comparison as one self-contained HTML page: the plots as inline SVG, the pictures as
// embedded PNG, the machine and both library files. Nothing in it reaches for the network.

#include <QString>

#include <optional>
#include <vector>

#include "clireport.h"

namespace Cli {

// What the machine was like when the comparison began.
struct MachineFacts {
    QString cpu;     // the processor's model name
    int cores = 0;   // logical processors
    QString load;    // the load averages over 1, 5 and 15 minutes
    QString system;  // the operating system's name
};
MachineFacts ReadMachineFacts();

// Writes the page; false with the reason when the file could not be written.
bool WriteHtmlReport(const QString& file, const ReportSettings& settings,
                     const MachineFacts& machine, const std::vector<PictureReport>& pictures,
                     const std::optional<API::Summary>& summary, QString* reason);

}  // namespace Cli
