// Stands in for the page bundle while the page build is absent, so the host can run.
const app = document.getElementById("app");
if (app) {
  const main = document.createElement("main");
  main.className = "placeholder";
  const heading = document.createElement("h1");
  heading.textContent = "Qiro Auth";
  main.appendChild(heading);
  app.appendChild(main);
}
