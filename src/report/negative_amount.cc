/*
 * Turns a negative amount into one line of the transfer report; the field text is looked up only
 * when a line is due.
 */
#include "report/negative_amount.h"

#include "environment/text.h"

namespace xfr {

double ReportNegativeAmount(TransferReport& report, const RecordContext& context, double& amount,
                            const records::ClsRs& rs, int16_t field, const FieldDescriptionSource& describe) {
  if (amount >= 0) return amount;
  std::string description = describe ? describe(rs.NumTabella(), field) : std::string();
  // A named string, because WriteReportLine overwrites it with the padded section name.
  std::string section = "I";
  WriteReportLine(report, context, ToInteger16(static_cast<double>(context.CurrentDeclarationNumber)),
                  kReportNegativeAmount, section, context.CurrentFiscalCode, description);
  return amount;
}

}  // namespace xfr
