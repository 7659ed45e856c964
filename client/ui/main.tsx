import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App/App";
import { installWindowGuards } from "./shell/guards";
import "./styles/index.css";

installWindowGuards();

const root = document.getElementById("root");
if (!root) throw new Error("index.html has no #root element");
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
