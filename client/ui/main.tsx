import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { TitleBar } from "./shell/TitleBar/TitleBar";
import { useAppearance } from "./shell/useAppearance";
import "./styles/index.css";

function App() {
  useAppearance();
  return (
    <div className="app-shell">
      <TitleBar />
      <main className="login-stage" />
    </div>
  );
}

const root = document.getElementById("root");
if (!root) throw new Error("index.html has no #root element");
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
