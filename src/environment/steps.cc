/*
 * Keeps the steps sorted at each Add, so that Run only walks the list.
 */
#include "environment/steps.h"

#include <algorithm>

namespace xfr {

void StepList::Add(int rank, std::string name, std::function<void()> step) {
  // A replaced step loses its old place and goes behind the others of its rank.
  Remove(name);
  steps_.push_back({rank, std::move(name), std::move(step)});
  std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.rank < b.rank; });
}

void StepList::Remove(const std::string& name) {
  steps_.erase(std::remove_if(steps_.begin(), steps_.end(), [&](const Step& s) { return s.name == name; }),
               steps_.end());
}

void StepList::Run() {
  if (ran_) return;
  // Set before the loop, so a step that calls Run again returns at once.
  ran_ = true;
  for (const Step& step : steps_) {
    try {
      if (step.run) step.run();
    } catch (...) {
      // Clean-up goes on whatever one step does.
    }
  }
}

std::vector<std::string> StepList::Names() const {
  std::vector<std::string> names;
  for (const Step& s : steps_) names.push_back(s.name);
  return names;
}

}  // namespace xfr
