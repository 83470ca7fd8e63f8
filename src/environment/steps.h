#pragma once
// An ordered list of named clean-up steps that subsystems register as they come into being: the exit
// sequence of a run and the fatal shutdown. Steps run in rank order (registration order within a rank);
// a failing step never keeps the others from running.

#include <functional>
#include <string>
#include <vector>

namespace xfr {

class StepList {
 public:
  // Adds a step; a later Add with the same name replaces the earlier one.
  void Add(int rank, std::string name, std::function<void()> step);
  void Remove(const std::string& name);
  // Runs every step once, in order. A second Run does nothing.
  void Run();
  bool ran() const { return ran_; }
  std::vector<std::string> Names() const;

 private:
  struct Step {
    int rank;
    std::string name;
    std::function<void()> run;
  };
  std::vector<Step> steps_;
  bool ran_ = false;
};

}  // namespace xfr
