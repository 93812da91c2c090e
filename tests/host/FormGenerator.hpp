#pragma once
// Random form data over the registered component classes and their published properties: a
// designed form (a TForm) holding components of every class that form data can create, controls
// nested in the controls that hold controls, with a random choice of their properties in a random
// order. Values are drawn to be mostly valid (small numbers, each enumeration's names, strings with
// quotes, control characters and UTF-8, string lists, pictures of every graphic class, references
// to components of a fitting class), now and then an extreme one, so that some forms are refused.

#include <cstdint>
#include <random>
#include <string>

// The form data of one random form; the same Seed gives the same text.
std::string GenerateForm(std::uint32_t Seed);
// A form of panels holding a button, a check box, a label and a list box each, Count components in
// all, in the text the host saves it as.
std::string PanelsForm(int Count);
