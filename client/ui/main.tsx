import { createRoot } from "react-dom/client";

function App() {
  return <div className="app-root">Vesmoro</div>;
}

createRoot(document.getElementById("root")!).render(<App />);
