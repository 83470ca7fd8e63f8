#pragma once
// The style and the script of the run's page, written into every page so that it needs no other file.

namespace xfr {

extern const char kRunPageStyle[];
// Shows the page's data (the JSON of the element "dati") as tables on demand: lists are filled a page of
// rows at a time and a return's changes only when it is opened, so a large run's page opens quickly. Every
// text goes in as text (textContent), never as markup.
extern const char kRunPageScript[];

}  // namespace xfr
