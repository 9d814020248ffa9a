#pragma once
// A suite of tests against one development panel for the whole program
// (making its CA takes seconds), reset before every test, with a fresh token.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/endpoint.h"
#include "testing/dev_panel.h"

class PanelSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<testing_support::DevPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    void SetUp() override {
        panel().reset();
        m_token = panel().mint_token();
    }
    static testing_support::DevPanel& panel() { return *s_panel; }
    api::PanelEndpoint endpoint() const { return {panel().origin(), panel().ca_pem()}; }

    static inline std::unique_ptr<testing_support::DevPanel> s_panel;
    std::string m_token;
};
